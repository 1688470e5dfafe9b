/*
 * Reads a PalmDOC book from memory: checks the database type, walks the record list, joins the
 * text records and passes the result to the flowed layout as plain text. Record 0 describes the
 * compression and the number of text records, which follow from record 1 on. Decompress appends
 * each packed record to the same buffer that stored records are added to.
 */
#include "viewer/uDocPalm.h"

#include "viewer/uDocFlow.h"

#include <QtEndian>

namespace {

constexpr qsizetype HeaderSize = 78;
constexpr qsizetype MaxRecordText = 65536; // PalmDOC writes 4096; readers allow more

// Neither reader checks bounds: the caller must make sure that 2 or 4 bytes are there at this
// offset.
quint16 Word(const QByteArray &data, qsizetype at) { return qFromBigEndian<quint16>(data.constData() + at); }
quint32 Long(const QByteArray &data, qsizetype at) { return qFromBigEndian<quint32>(data.constData() + at); }

QString PalmError(const QString &detail) { return QStringLiteral("PalmDOC reader: ") + detail; }

} // namespace

namespace ZMPalm {

bool IsMobipocket(const QByteArray &data)
{
    return data.size() >= HeaderSize && data.mid(60, 8) == "BOOKMOBI";
}

// Appends to out, which may already hold earlier records; start marks where this one begins, so
// both the size limit and the back references count from there. On false, out keeps what was
// written so far.
bool Decompress(const QByteArray &record, qsizetype maxSize, QByteArray &out)
{
    const auto *in = reinterpret_cast<const uchar *>(record.constData());
    const qsizetype size = record.size();
    const qsizetype start = out.size();
    for (qsizetype i = 0; i < size;) {
        if (out.size() - start >= maxSize)
            return false;
        const uchar c = in[i++];
        if (c >= 0x01 && c <= 0x08) { // literal run
            if (i + c > size)
                return false;
            out.append(reinterpret_cast<const char *>(in + i), c);
            i += c;
        } else if (c < 0x80) {
            // Zero and the bytes 0x09 to 0x7F stand for themselves.
            out.append(char(c));
        } else if (c >= 0xC0) { // a blank and a letter
            out.append(' ');
            // 0xE5 becomes a blank and 0x65, the letter "e".
            out.append(char(c ^ 0x80));
        } else { // a copy of earlier text
            if (i >= size)
                return false;
            // The low 14 bits hold an 11-bit distance and a 3-bit length. The bytes 0x80 0x2B give
            // 43, so distance 5 and length 3 + 3 = 6.
            const int pair = ((c << 8) | in[i++]) & 0x3FFF;
            const qsizetype distance = pair >> 3, length = (pair & 7) + 3;
            if (distance == 0 || distance > out.size() - start)
                return false;
            // Copied byte by byte because the length may exceed the distance: with 5 and 6, the
            // last byte read is the first one just written.
            for (qsizetype k = 0; k < length; ++k)
                out.append(out.at(out.size() - distance));
        }
    }
    // The check in the loop runs before each step, so the last step can still overshoot the limit.
    return out.size() - start <= maxSize;
}

std::unique_ptr<TZMDocument> Open(const QByteArray &data, QString *error)
{
    QString localError;
    QString &problem = error ? *error : localError;
    if (data.size() < HeaderSize) {
        problem = PalmError(QStringLiteral("the file is too short for a Palm database."));
        return nullptr;
    }
    if (data.mid(60, 8) != "TEXtREAd") {
        // Percent encoding keeps the message readable when the type holds unprintable bytes.
        problem = PalmError(QStringLiteral("the database is of type \"%1\", not a PalmDOC book.")
                                .arg(QString::fromLatin1(data.mid(60, 8).toPercentEncoding())));
        return nullptr;
    }
    const int records = Word(data, 76);
    // At least the header record and one text record are needed, and the list takes 8 bytes for
    // each: 3 records need 78 + 24 = 102 bytes. This check is what allows recordAt to read the
    // offsets.
    if (records < 2 || HeaderSize + qsizetype(records) * 8 > data.size()) {
        problem = PalmError(QStringLiteral("the record list is damaged."));
        return nullptr;
    }
    // Record i spans from its offset to the next one's (or the file's end).
    auto recordAt = [&data, records](int i) -> QByteArray {
        const quint32 begin = Long(data, HeaderSize + i * 8);
        const quint32 end = i + 1 < records ? Long(data, HeaderSize + (i + 1) * 8) : quint32(data.size());
        // Offsets that run backwards or past the end give a null array, unlike a record of length
        // zero.
        if (begin > end || end > quint32(data.size()))
            return {};
        return data.mid(begin, end - begin);
    };
    const QByteArray header = recordAt(0);
    // The fields read below lie within these 16 bytes.
    if (header.size() < 16) {
        problem = PalmError(QStringLiteral("the first record is damaged."));
        return nullptr;
    }
    const int compression = Word(header, 0);
    // A header that claims 50 text records in a database of 10 gets the 9 that can exist.
    const int textRecords = std::min<int>(Word(header, 8), records - 1);
    if (compression != 1 && compression != 2) {
        problem = PalmError(QStringLiteral("compression %1 is not PalmDOC's.").arg(compression));
        return nullptr;
    }
    QByteArray text;
    for (int i = 1; i <= textRecords; ++i) {
        const QByteArray record = recordAt(i);
        if (record.isNull() && i > 1) {
            problem = PalmError(QStringLiteral("text record %1 lies outside the file.").arg(i));
            return nullptr;
        }
        // Reserves room for a full-sized record before adding one, so the total cannot pass the
        // limit.
        if (text.size() + MaxRecordText > ZMDocLimits::MaxPartBytes) {
            problem = PalmError(QStringLiteral("the text is longer than a book may be."));
            return nullptr;
        }
        if (compression == 1)
            text += record.left(MaxRecordText);
        else if (!Decompress(record, MaxRecordText, text)) {
            problem = PalmError(QStringLiteral("text record %1 is damaged.").arg(i));
            return nullptr;
        }
    }
    TZMFlowBook book;
    book.PlainText = true;
    book.Html = ZMFlow::DecodeText(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QByteArray name = data.left(32);
    book.Metadata << qMakePair(QStringLiteral("Title"), ZMFlow::DecodeText(name.left(name.indexOf('\0'))));
    std::unique_ptr<TZMDocument> document = ZMCreateFlowDocument(std::move(book), &problem);
    // The flowed layout's message gets the same prefix as the others.
    if (!document)
        problem = PalmError(problem);
    return document;
}

} // namespace ZMPalm
