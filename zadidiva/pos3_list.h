// A growable list of block positions that carvers and ore placement fill.
// Ownership: the list record belongs to the caller; the buffer belongs to the
// list from createPos3List until freePos3List.
// Thread-safety: a list belongs to one caller; nothing is shared.
#pragma once

#include <cstdint>

struct Pos3 {
    int32_t x, y, z;
};

struct Pos3List {
    Pos3* buffer;
    int32_t capacity;
    int32_t count;
};

// Sets count 0 and a new buffer of max(capacity, 1) entries. Answers 1, or 0
// (with the list left empty: null, 0, 0) when the memory cannot be had.
int32_t createPos3List(Pos3List* list, int32_t capacity);
// Appends a copy, doubling the buffer first when it is full. Answers 1, or 0
// when the buffer cannot grow (the list keeps its old contents).
int32_t appendPos3List(Pos3List* list, const Pos3* pos);
// Releases the buffer and leaves null, 0, 0; safe to call twice.
void freePos3List(Pos3List* list);
