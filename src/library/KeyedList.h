#pragma once
// An owning list that keeps insertion order and finds its items by a text key, ignoring letter
// case. Positions count from 1. Lookups of missing keys give nullptr.

#include "CaseInsensitiveKey.h"

#include <QString>

#include <QHash>

#include <memory>
#include <vector>

namespace kelvaro {

template <class T> class KeyedList
{
public:
    // Adds item under key; nullptr (and nothing added) when the key is already there.
    T* add(const QString& key, std::unique_ptr<T> item)
    {
        const qsizetype before = m_index.size();
        int& slot = m_index[CaseInsensitiveKey{key}];
        if (m_index.size() == before)
            return nullptr; // the key was there already
        slot = int(m_items.size());
        m_keys.push_back(key);
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }

    T* find(const QString& key) const
    {
        const auto it = m_index.constFind(CaseInsensitiveKey{key});
        return it == m_index.constEnd() ? nullptr : m_items[size_t(*it)].get();
    }
    // Position from 1.
    T* at(int position) const
    {
        return position >= 1 && position <= count() ? m_items[size_t(position - 1)].get() : nullptr;
    }
    bool removeKey(const QString& key)
    {
        const auto it = m_index.constFind(CaseInsensitiveKey{key});
        return it != m_index.constEnd() && removeAt(*it + 1);
    }
    bool removeAt(int position)
    {
        if (position < 1 || position > count())
            return false;
        m_items.erase(m_items.begin() + (position - 1));
        m_keys.erase(m_keys.begin() + (position - 1));
        reindex();
        return true;
    }
    // Puts items among those here, as merging two ordered lists does: each goes before the first
    // item here whose key comes after its own (less), items keeping their own order. Nothing is
    // put and false returned when a key is here already or given twice.
    template <class Less> bool merge(std::vector<std::pair<QString, std::unique_ptr<T>>>& items, Less less)
    {
        QHash<CaseInsensitiveKey, int> fresh;
        fresh.reserve(qsizetype(items.size()));
        for (const auto& [key, item] : items)
            if (m_index.contains(CaseInsensitiveKey{key}) || fresh.contains(CaseInsensitiveKey{key}))
                return false;
            else
                fresh.insert(CaseInsensitiveKey{key}, 0);
        std::vector<std::unique_ptr<T>> merged;
        std::vector<QString> keys;
        merged.reserve(m_items.size() + items.size());
        keys.reserve(m_items.size() + items.size());
        size_t old = 0, first = m_items.size() + items.size(); // first position that changed
        for (auto& [key, item] : items) {
            while (old < m_items.size() && !less(key, m_keys[old])) {
                merged.push_back(std::move(m_items[old]));
                keys.push_back(std::move(m_keys[old++]));
            }
            first = qMin(first, merged.size());
            merged.push_back(std::move(item));
            keys.push_back(key);
        }
        for (; old < m_items.size(); ++old) {
            merged.push_back(std::move(m_items[old]));
            keys.push_back(std::move(m_keys[old]));
        }
        m_items = std::move(merged);
        m_keys = std::move(keys);
        items.clear();
        m_index.reserve(qsizetype(m_keys.size()));
        for (size_t i = first; i < m_keys.size(); ++i)
            m_index.insert(CaseInsensitiveKey{m_keys[i]}, int(i));
        return true;
    }
    void clear()
    {
        m_items.clear();
        m_keys.clear();
        m_index.clear();
    }
    void reserve(int n)
    {
        m_items.reserve(size_t(n));
        m_keys.reserve(size_t(n));
        m_index.reserve(n);
    }
    int count() const { return int(m_items.size()); }

    // Iteration in insertion order over T&.
    struct Iterator
    {
        typename std::vector<std::unique_ptr<T>>::const_iterator it;
        T& operator*() const { return **it; }
        T* operator->() const { return it->get(); }
        Iterator& operator++()
        {
            ++it;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return it != o.it; }
        bool operator==(const Iterator& o) const { return it == o.it; }
    };
    Iterator begin() const { return {m_items.cbegin()}; }
    Iterator end() const { return {m_items.cend()}; }

private:
    void reindex()
    {
        m_index.clear();
        for (size_t i = 0; i < m_keys.size(); ++i)
            m_index.insert(CaseInsensitiveKey{m_keys[i]}, int(i));
    }

    std::vector<std::unique_ptr<T>> m_items;
    std::vector<QString> m_keys;
    QHash<CaseInsensitiveKey, int> m_index;
};

} // namespace kelvaro
