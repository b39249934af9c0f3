// Byte strings of the program (Latin-1, every byte kept) to and from Qt text.
#pragma once
#include <QString>
#include <string>

namespace fw {

inline QString toQ(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string fromQ(const QString& s) {
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

}  // namespace fw
