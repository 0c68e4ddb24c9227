/*
 * Keeps a malloc-backed array of Pos3 that doubles as it fills; the buffer lives until
 * freePos3List.
 */
#include "zadidiva/pos3_list.h"

#include <cstdlib>

int32_t createPos3List(Pos3List* list, int32_t capacity) {
    if (capacity < 1) capacity = 1;
    list->buffer = static_cast<Pos3*>(std::malloc(sizeof(Pos3) * size_t(capacity)));
    list->count = 0;
    list->capacity = list->buffer ? capacity : 0;
    return list->buffer ? 1 : 0;
}

int32_t appendPos3List(Pos3List* list, const Pos3* pos) {
    if (list->count >= list->capacity) {
        // An empty list grows to 8; computing in 64 bits lets a doubling past INT32_MAX, such as
        // 2^30 to 2^31, be refused.
        int64_t grown = list->capacity > 0 ? int64_t(list->capacity) * 2 : 8;
        if (grown > INT32_MAX) return 0;
        void* p = std::realloc(list->buffer, sizeof(Pos3) * size_t(grown));
        // On failure realloc leaves the old buffer intact.
        if (!p) return 0;
        list->buffer = static_cast<Pos3*>(p);
        list->capacity = int32_t(grown);
    }
    list->buffer[list->count++] = *pos;
    return 1;
}

void freePos3List(Pos3List* list) {
    std::free(list->buffer);
    list->buffer = nullptr;
    list->capacity = 0;
    list->count = 0;
}
