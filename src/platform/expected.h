#pragma once

// A value or the reason there is none, for answers that would otherwise come back through
// out-parameters beside a status. The shape of C++23's std::expected, small enough to do
// without it where the compiler has none yet.

#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

template <typename E>
struct Unexpected {
    E error;
};

template <typename E>
Unexpected<E> unexpected(E error)
{
    return {std::move(error)};
}

template <typename T, typename E>
class [[nodiscard]] Expected {
public:
    template <typename U = T, typename = std::enable_if_t<std::is_constructible_v<T, U &&>>>
    Expected(U &&value) : m_state(std::in_place_index<0>, std::forward<U>(value))
    {
    }
    Expected(Unexpected<E> failure) : m_state(std::in_place_index<1>, std::move(failure.error)) {}

    bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Asking for the side that is not there throws std::bad_variant_access.
    T &value() & { return std::get<0>(m_state); }
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const E &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, E> m_state;
};

} // namespace platform
