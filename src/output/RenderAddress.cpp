#include "output/RenderAddress.h"

using namespace Qt::StringLiterals;

namespace RenderAddress {
namespace {

bool keptAsIs(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// A server's identifier as part of a file name: letters, digits, "-", "_" and inner dots stay; every other
// character (separators, controls, spaces) becomes "_", and a leading dot too, so no part hides the file or
// climbs out of its folder. Long identifiers are cut so the whole name stays within file-system limits.
QString safePart(const QString& identifier)
{
    QString out;
    out.reserve(identifier.size());
    for (const QChar c : identifier) {
        const bool plain = c.isLetterOrNumber() || c == u'-' || c == u'_' || (c == u'.' && !out.isEmpty());
        out += plain && !c.isSurrogate() ? c : u'_';
    }
    if (out.isEmpty())
        out = u"_"_s;
    return out.left(100);
}

} // namespace

QString encodeStamp(const QString& stamp)
{
    QString out;
    for (const char32_t c : stamp.toUcs4()) {
        if (keptAsIs(c)) {
            out += QString::fromUcs4(&c, 1);
            continue;
        }
        for (const char byte : QString::fromUcs4(&c, 1).toUtf8())
            out += u"%%1"_s.arg(quint8(byte), 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

std::optional<QUrl> videoUrl(const QString& base, const QString& path, const std::optional<QString>& stamp)
{
    const QUrl url(base + u'/' + path + u"?t="_s + encodeStamp(stamp.value_or(QString())));
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString downloadName(const QString& reelId, const std::optional<QString>& renderId)
{
    return safePart(reelId) + u'_' + (renderId ? safePart(*renderId) : u"render"_s) + u".mp4"_s;
}

} // namespace RenderAddress
