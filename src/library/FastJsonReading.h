#pragma once

#include <QByteArray>
#include <QtGlobal>

// What callers of the SIMD readers of large answers see of them, without the parser's own header, which only the
// readers themselves include.
namespace FastJsonReader {

// How a list was read: records the fast reader took whole, and those it left to the strict reader one by one.
struct ListReading {
    qsizetype fast = 0;
    qsizetype strict = 0;
};

// Gives the bytes the spare room the parser reads past their end, so that it need not copy them. Cheap on an
// answer nobody else holds: the buffer grows in place.
void makeRoom(QByteArray& bytes);

} // namespace FastJsonReader
