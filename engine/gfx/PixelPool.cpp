/*
 * Hands out pixel buffers from a process-wide free list, falling back to the system when no entry
 * has the requested size. Release puts a buffer back and evicts older ones to stay within the
 * limits, and Trim empties the list. One mutex guards the list, its byte total and the statistics,
 * while system allocation and freeing happen outside it.
 */
#include "engine/gfx/PixelPool.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
constexpr std::size_t SMALL_ALIGN = 64;

struct Entry {
    std::uint8_t* buffer;
    std::size_t bytes;
};

struct Pool {
    std::mutex mutex;
    std::vector<Entry> free; // most recently released last
    std::size_t pooledBytes { 0 };
    PixelPool::Stats stats;
};

Pool& ThePool()
{
    static Pool* pool = new Pool; // outlives textures destroyed during static destruction
    return *pool;
}

std::size_t Alignment(std::size_t bytes) { return bytes >= HUGE_PAGE ? HUGE_PAGE : SMALL_ALIGN; }

std::uint8_t* SystemAllocate(std::size_t bytes)
{
    std::size_t align = Alignment(bytes);
    // aligned_alloc wants a multiple of the alignment: 100 bytes become 128, and 5 MB becomes 6
    // MB. The pool goes by the requested size, not this one.
    std::size_t rounded = (bytes + align - 1) / align * align;
    void* p = std::aligned_alloc(align, rounded);
    if (!p)
        throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (align == HUGE_PAGE)
        madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<std::uint8_t*>(p);
}

}

std::uint8_t* PixelPool::Acquire(std::size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    Pool& pool = ThePool();
    {
        std::lock_guard lock(pool.mutex);
        pool.stats.acquired++;
        pool.stats.acquiredBytes += bytes;
        // Searches from the newest entry and takes only an exact size match. The buffer keeps its
        // old contents, so a caller needing zeros must clear it.
        for (std::size_t i = pool.free.size(); i-- > 0;) {
            if (pool.free[i].bytes == bytes) {
                std::uint8_t* buffer = pool.free[i].buffer;
                pool.free.erase(pool.free.begin() + std::ptrdiff_t(i));
                pool.pooledBytes -= bytes;
                pool.stats.reused++;
                return buffer;
            }
        }
        pool.stats.systemBytes += bytes;
    }
    return SystemAllocate(bytes);
}

void PixelPool::Release(std::uint8_t* buffer, std::size_t bytes)
{
    if (!buffer)
        return;
    // The same substitution as in Acquire, so a zero-sized buffer is filed under the size it was
    // allocated with.
    if (bytes == 0)
        bytes = 1;
    Pool& pool = ThePool();
    std::vector<std::uint8_t*> evicted;
    {
        std::lock_guard lock(pool.mutex);
        // Such a buffer could not fit even in an empty pool, so it is freed without evicting the
        // others.
        if (bytes > MAX_POOLED_BYTES) {
            evicted.push_back(buffer);
        } else {
            std::size_t sameSize = 0;
            for (const Entry& e : pool.free)
                sameSize += e.bytes == bytes;
            // Drop the oldest buffers until the new one fits the limits.
            for (std::size_t i = 0; i < pool.free.size() && (sameSize >= MAX_PER_SIZE || pool.pooledBytes + bytes > MAX_POOLED_BYTES);) {
                // Over the byte limit the oldest entry goes whatever its size; otherwise only one
                // of the same size does. With three 20 MB buffers pooled, releasing 10 MB would
                // make 70 MB, so one is dropped and 50 MB remain.
                if (pool.pooledBytes + bytes > MAX_POOLED_BYTES || pool.free[i].bytes == bytes) {
                    sameSize -= pool.free[i].bytes == bytes;
                    pool.pooledBytes -= pool.free[i].bytes;
                    evicted.push_back(pool.free[i].buffer);
                    pool.free.erase(pool.free.begin() + std::ptrdiff_t(i));
                } else {
                    ++i;
                }
            }
            pool.free.push_back({ buffer, bytes });
            pool.pooledBytes += bytes;
        }
    }
    for (std::uint8_t* p : evicted)
        std::free(p);
}

void PixelPool::Trim()
{
    Pool& pool = ThePool();
    std::vector<Entry> all;
    {
        std::lock_guard lock(pool.mutex);
        all.swap(pool.free);
        pool.pooledBytes = 0;
    }
    for (const Entry& e : all)
        std::free(e.buffer);
}

PixelPool::Stats PixelPool::GetStats()
{
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    return pool.stats;
}

}
