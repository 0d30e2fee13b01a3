// TVopList: the owning object list that every list of objects in the program
// is built on. Removing an entry frees its object; entries may be null.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class TVopList {
public:
    TVopList() = default;
    TVopList(const TVopList&) = delete;
    TVopList& operator=(const TVopList&) = delete;
    TVopList(TVopList&&) noexcept = default;
    TVopList& operator=(TVopList&&) noexcept = default;
    virtual ~TVopList() = default;

    // The plain list's add: takes ownership; null is allowed. Returns the index.
    int Add(std::unique_ptr<T> item)
    {
        items_.push_back(std::move(item));
        return Count() - 1;
    }

    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }

    // The object at an index (null for a null entry); the index must fit.
    T* Items(int index) const { return items_[static_cast<std::size_t>(index)].get(); }
    T* operator[](int index) const { return Items(index); }

    // Removes the entry and frees its object, if any.
    void DeleteItem(int index)
    {
        auto it = items_.begin() + index;
        std::unique_ptr<T> item = std::move(*it);
        items_.erase(it);
        item.reset();
    }

    // Frees every object, from the last to the first.
    void DeleteAll()
    {
        for (int i = Count() - 1; i >= 0; --i)
            DeleteItem(i);
    }

    void Reserve(int capacity) { items_.reserve(static_cast<std::size_t>(capacity)); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

// Frees every item, then the list itself; the owner's pointer is left empty.
template <class List>
void Release(std::unique_ptr<List>& list)
{
    if (list) {
        list->DeleteAll();
        list.reset();
    }
}
