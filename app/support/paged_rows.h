#pragma once

#include <QList>

// A list that pages are appended to as the user scrolls gets, with its first appended page, one
// block past the allocator's mmap threshold (4 MB, set when the store opens). The kernel grows
// such a block in place, so a page never copies the rows already loaded: copying tens of
// thousands of them stalled a frame. The block is only address space until rows are written.
template <typename T>
void reserveForAppendedPages(QList<T>& rows) {
    constexpr qsizetype kBytes = qsizetype(9) << 19;  // 4.5 MB
    const qsizetype want = kBytes / qsizetype(sizeof(T)) + 1;
    if (rows.capacity() < want) rows.reserve(want);
}
