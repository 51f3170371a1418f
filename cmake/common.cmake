# Every library of ours is position-independent code: the static ones go into the window
# module (a shared object), and not every Qt release adds -fPIC to the targets that use it.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# The folders an install makes (and so the package's) are 0755 whatever the umask of the
# one who installs or builds the package: 0002 on a system with user private groups would
# make them group-writable.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# quillet_common: the warnings (and, with QUILLET_SANITIZE, the sanitizers) of Quillet's own
# targets. The platform library links it publicly, so every target above it has them too;
# code of others built beside ours (GoogleTest) keeps its own flags.
add_library(quillet_common INTERFACE)
if(MSVC)
    target_compile_options(quillet_common INTERFACE /W4)
else()
    target_compile_options(quillet_common INTERFACE -Wall -Wextra -Wpedantic)
endif()
if(QUILLET_SANITIZE)
    target_compile_options(quillet_common INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(quillet_common INTERFACE -fsanitize=address,undefined)
endif()
