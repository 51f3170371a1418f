#include "planformat.h"

#include "run/nametext.h"

#include <cstdio>

namespace {

void appendEscape(QByteArray &out, unsigned code)
{
    char escape[7];
    std::snprintf(escape, sizeof escape, "\\u%04x", code);
    out += escape;
}

void appendText(QByteArray &out, const QString &text) { appendJsonString(out, nameBytes(text)); }

} // namespace

void appendJsonString(QByteArray &out, std::string_view bytes)
{
    out += '"';
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7F)
                    appendEscape(out, byte);
                else
                    out += char(byte);
            }
            ++i;
            continue;
        }
        const std::size_t length = validUtf8Sequence(bytes.substr(i));
        if (length == 0) {
            appendEscape(out, 0xDC00 + byte);
            ++i;
            continue;
        }
        const std::string_view sequence = bytes.substr(i, length);
        if (sequence == "\xe2\x80\xa8" || sequence == "\xe2\x80\xa9")
            appendEscape(out, sequence[2] == '\xa8' ? 0x2028 : 0x2029);
        else
            out.append(sequence.data(), qsizetype(length));
        i += length;
    }
    out += '"';
}

QByteArray planAsJson(const RenamePlan &plan, const QString &fromFolder, const QString &toFolder)
{
    QByteArray out = "{\"from\": ";
    appendText(out, fromFolder);
    out += ", \"to\": ";
    appendText(out, toFolder);
    out += ", \"makesToFolder\": ";
    out += plan.makesToFolder ? "true" : "false";
    out += ", \"files\": [";
    bool first = true;
    for (const PlannedFile &file : plan.files) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"old\": ";
        appendJsonString(out, file.listedName);
        if (!file.newName.empty()) {
            out += ", \"new\": ";
            appendJsonString(out, file.newName);
        }
        out += ", \"action\": ";
        switch (file.action) {
        case PlannedFile::Action::Copy: out += "\"copy\""; break;
        case PlannedFile::Action::Skip: out += "\"skip\""; break;
        case PlannedFile::Action::Stop: out += "\"stop\""; break;
        }
        if (file.replacesExisting)
            out += ", \"replaces\": true";
        if (!file.takenNames.isEmpty()) {
            out += ", \"taken\": [";
            for (qsizetype k = 0; k < file.takenNames.size(); ++k) {
                if (k > 0)
                    out += ", ";
                appendText(out, file.takenNames.at(k));
            }
            out += ']';
        }
        if (!file.reason.isEmpty()) {
            out += ", \"reason\": ";
            appendText(out, file.reason);
        }
        out += '}';
    }
    out += "],\n\"stop\": ";
    if (plan.stops)
        appendText(out, planStopCause(plan));
    else
        out += "null";
    out += "}\n";
    return out;
}

QByteArray planAsNulSeparated(const RenamePlan &plan)
{
    QByteArray out;
    for (const PlannedFile &file : plan.files) {
        if (file.action != PlannedFile::Action::Copy)
            continue;
        out.append(file.listedName.data(), qsizetype(file.listedName.size()));
        out += '\0';
        out.append(file.newName.data(), qsizetype(file.newName.size()));
        out += '\0';
    }
    return out;
}
