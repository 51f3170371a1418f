#pragma once

#include <QByteArray>
#include <QList>

// Small picture files as cameras write them, for the orders by date taken: a JPEG that is
// only its Exif segment (no image data: the order reads metadata alone), and an XMP sidecar.

namespace photofiles {

inline void appendLe16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xff)).append(char(value >> 8));
}

inline void appendLe32(QByteArray &bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xff));
}

// A JPEG whose Exif says it was taken at dateTimeOriginal ("2024:05:01 10:00:02"), with
// Exif's fraction of a second when subSeconds is given. trailer follows the image's end (a
// test gives each file content of its own there).
inline QByteArray exifJpeg(const QByteArray &dateTimeOriginal, const QByteArray &subSeconds = QByteArray(),
                           const QByteArray &trailer = QByteArray())
{
    struct Entry {
        quint16 tag;
        QByteArray value; // ASCII, with its NUL
    };
    QList<Entry> entries{{0x9003, dateTimeOriginal + '\0'}};
    if (!subSeconds.isEmpty())
        entries.append({0x9291, subSeconds + '\0'});

    // TIFF, little-endian: IFD0 holds only the pointer to the Exif IFD, which follows it.
    const quint32 exifIfd = 8 + 2 + 12 + 4;
    quint32 dataAt = exifIfd + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray tiff("II*\0", 4);
    appendLe32(tiff, 8);
    appendLe16(tiff, 1);
    appendLe16(tiff, 0x8769);
    appendLe16(tiff, 4);
    appendLe32(tiff, 1);
    appendLe32(tiff, exifIfd);
    appendLe32(tiff, 0);
    QByteArray data;
    appendLe16(tiff, quint16(entries.size()));
    for (const Entry &entry : entries) {
        appendLe16(tiff, entry.tag);
        appendLe16(tiff, 2);
        appendLe32(tiff, quint32(entry.value.size()));
        if (entry.value.size() <= 4) {
            tiff += entry.value.leftJustified(4, '\0');
        } else {
            appendLe32(tiff, dataAt + quint32(data.size()));
            data += entry.value;
        }
    }
    appendLe32(tiff, 0);
    tiff += data;

    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray jpeg("\xff\xd8\xff\xe1", 4);
    jpeg.append(char((app1.size() + 2) >> 8)).append(char((app1.size() + 2) & 0xff));
    jpeg += app1;
    jpeg += QByteArray("\xff\xd9", 2);
    return jpeg + trailer;
}

// An XMP sidecar that says when its photo was taken ("2024-05-01T10:00:02").
inline QByteArray xmpSidecar(const QByteArray &dateTimeOriginal)
{
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
           "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" exif:DateTimeOriginal=\""
        + dateTimeOriginal + "\"/></rdf:RDF></x:xmpmeta>\n";
}

} // namespace photofiles
