// What the link-title code shares with its tests inside this folder; not for other subsystems.
#pragma once

#include <QByteArray>
#include <QString>

namespace nuvra::notify {

// The text of a fetched page, read as browsers read it: a byte-order mark first, then the
// charset of the Content-Type header, then the one the page declares in a <meta> tag;
// labels browsers take as windows-1252 (ISO-8859-1, ASCII…) are read as windows-1252. With
// no usable label: UTF-8 when the bytes are valid UTF-8, else windows-1252.
QString decodePage(const QByteArray& body, const QByteArray& contentType);

// Decodes character references as the text of an attribute value, where a reference
// written without its semicolon stays as written before "=" or a letter or digit.
QString decodeHtmlAttributeEntities(const QString& text);

}  // namespace nuvra::notify
