#pragma once
// Where the timeline keeps its rows: oldest first, added at the end and dropped from the front,
// in blocks of rows and chunks of bytes that each hold a few thousand rows' worth.
//
// A busy module makes a row a line, a thousand a second for as long as the line runs, and each
// row lives until it is among the oldest of tens of thousands. Allocated one by one (a row, its
// bytes) they would land in every gap the rest of the program frees, so the log's short-lived
// buffers could never grow in place again and would each time take fresh memory from the
// system; in few large pieces they keep out of the way.
#include <QByteArrayView>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <new>

#include "platform/fresh_pages.h"

namespace wn {

template <typename Row> class BlockRows {
public:
    static constexpr std::size_t kBlockRows = 1024;
    static constexpr qsizetype kChunkBytes = 256 * 1024;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = const Row*;
        using reference = const Row&;
        const_iterator() = default;
        const_iterator(const BlockRows* rows, std::size_t i) : rows_(rows), i_(i) {}
        const Row& operator*() const { return (*rows_)[i_]; }
        const Row* operator->() const { return &(*rows_)[i_]; }
        const_iterator& operator++()
        {
            ++i_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

    private:
        const BlockRows* rows_ = nullptr;
        std::size_t i_ = 0;
    };

    BlockRows() = default;
    BlockRows(const BlockRows&) = delete;
    BlockRows& operator=(const BlockRows&) = delete;
    ~BlockRows() { clear(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Row& operator[](std::size_t i) const { return at(i); }
    Row& operator[](std::size_t i) { return at(i); }
    const Row& front() const { return at(0); }
    const Row& back() const { return at(size_ - 1); }
    Row& back() { return at(size_ - 1); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    Row& push_back(Row&& row)
    {
        const std::size_t slot = first_ + size_;
        if (slot / kBlockRows >= blocks_.size()) {
            blocks_.push_back(std::unique_ptr<Block>(new Block));  // not zeroed: filled as rows come
            mapFreshPages(blocks_.back().get(), sizeof(Block));
        }
        Row* at = new (blocks_[slot / kBlockRows]->row(slot % kBlockRows)) Row(std::move(row));
        ++size_;
        ++pushed_;
        return *at;
    }

    // The `n` oldest rows go, and with them the blocks and chunks no row uses any more.
    void pop_front(std::size_t n)
    {
        n = std::min(n, size_);
        for (std::size_t i = 0; i < n; ++i)
            at(i).~Row();
        first_ += n;
        size_ -= n;
        popped_ += n;
        while (first_ >= kBlockRows) {
            blocks_.pop_front();
            first_ -= kBlockRows;
        }
        while (!chunks_.empty() && chunks_.front().lastRow < popped_)
            chunks_.pop_front();
    }

    void clear()
    {
        pop_front(size_);
        blocks_.clear();
        chunks_.clear();
        first_ = 0;
    }

    // A copy of `bytes` that lives as long as the next row pushed (the row that keeps it).
    QByteArrayView keep(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return {};
        const qsizetype n = bytes.size();
        if (chunks_.empty() || chunks_.back().size - chunks_.back().used < n) {
            // A piece larger than a chunk's quarter gets a chunk of its own (so the chunk being
            // filled stays in use).
            const qsizetype size = n > kChunkBytes / 4 ? n : kChunkBytes;
            if (n > kChunkBytes / 4 && !chunks_.empty()) {
                Chunk own{std::unique_ptr<char[]>(new char[std::size_t(size)]), size, 0, 0};
                mapFreshPages(own.data.get(), std::size_t(size));
                own.used = n;
                own.lastRow = pushed_;
                std::memcpy(own.data.get(), bytes.data(), std::size_t(n));
                const char* p = own.data.get();
                // Kept in order of the rows that use them: before the chunk being filled, which
                // later rows use too.
                chunks_.insert(std::prev(chunks_.end()), std::move(own));
                return {p, n};
            }
            chunks_.push_back({std::unique_ptr<char[]>(new char[std::size_t(size)]), size, 0, 0});
            mapFreshPages(chunks_.back().data.get(), std::size_t(size));
        }
        Chunk& c = chunks_.back();
        char* p = c.data.get() + c.used;
        std::memcpy(p, bytes.data(), std::size_t(n));
        c.used += n;
        c.lastRow = pushed_;
        return {p, n};
    }

private:
    struct Block {
        alignas(Row) std::byte storage[kBlockRows * sizeof(Row)];
        void* row(std::size_t i) { return storage + i * sizeof(Row); }
    };
    struct Chunk {
        std::unique_ptr<char[]> data;
        qsizetype size = 0;
        qsizetype used = 0;
        std::size_t lastRow = 0;  // the number (from 0, counted over every row pushed) of its last row
    };

    Row& at(std::size_t i) const
    {
        const std::size_t slot = first_ + i;
        return *std::launder(reinterpret_cast<Row*>(blocks_[slot / kBlockRows]->row(slot % kBlockRows)));
    }

    std::deque<std::unique_ptr<Block>> blocks_;
    std::deque<Chunk> chunks_;
    std::size_t first_ = 0;  // the front row's place in the first block
    std::size_t size_ = 0;
    std::size_t pushed_ = 0;  // rows ever pushed
    std::size_t popped_ = 0;  // rows ever dropped
};

}  // namespace wn
