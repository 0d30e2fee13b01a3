// Looking a row up in a constant table by its name. Plain C++, usable in
// constant expressions.
#pragma once

#include <cstddef>
#include <string_view>

// The first row whose name field `field` equals `name`, or nullptr.
template <typename TRow, std::size_t N>
constexpr const TRow* FindRow(const TRow (&rows)[N], const char* TRow::*field, std::string_view name)
{
    for (const TRow& row : rows)
        if (name == row.*field)
            return &row;
    return nullptr;
}
