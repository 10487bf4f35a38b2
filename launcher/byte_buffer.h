#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>

// A heap block of exactly `size` bytes, not cleared; `data` is null when the
// block could not be had. Owns the block.
struct ByteBuffer {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;

    ByteBuffer() = default;
    explicit ByteBuffer(std::uint32_t byte_count)
        : data(static_cast<std::uint8_t*>(std::malloc(byte_count))), size(byte_count)
    {
    }
    ByteBuffer(ByteBuffer&& other) noexcept
        : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0))
    {
    }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept
    {
        std::swap(data, other.data);
        std::swap(size, other.size);
        return *this;
    }
    ~ByteBuffer() { std::free(data); }
};
