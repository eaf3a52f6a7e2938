/*
 * Checks which array sizes the pool hands out, that returned arrays are reused and foreign sizes
 * refused, and that threads can share one pool.
 */
#include "Updater.Core/Common/ByteArrayPool.h"
#include "Updater.Core/Common/Exceptions.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Updater::Core::Common::ArgumentException;
using Updater::Core::Common::ByteArrayPool;

TEST(ByteArrayPool, RentsAtLeastTheSizeAskedAndReusesReturnedArrays)
{
    ByteArrayPool pool;
    // Up to 65536 the sizes given are powers of two, apart from 0. Above that they grow in
    // quarters of the power of two below: 65537 gives 65536 + 16384 = 81920.
    const struct {
        std::size_t asked;
        std::size_t given;
    } cases[] = {{0, 0},           {1, 16},           {16, 16},          {17, 32},
                 {40960, 65536},   {65536, 65536},    {65537, 81920},    {81920, 81920},
                 {81921, 98304},   {114689, 131072},  {10485760, 10485760}, {10485761, 12582912}};
    for (const auto& c : cases)
        EXPECT_EQ(pool.Rent(c.asked).size(), c.given) << c.asked;

    auto array = pool.Rent(81920);
    array[0] = std::byte{42};
    const auto* data = array.data();
    pool.Return(std::move(array));
    // 70000 also rounds up to 81920, so the array just returned must come back.
    auto again = pool.Rent(70000);
    EXPECT_EQ(again.data(), data);
    EXPECT_EQ(again[0], std::byte{42}); // not cleared

    // None of these three lengths is a size the pool gives out.
    EXPECT_THROW(pool.Return(std::vector<std::byte>(100)), ArgumentException);
    EXPECT_THROW(pool.Return(std::vector<std::byte>(8)), ArgumentException);
    EXPECT_THROW(pool.Return(std::vector<std::byte>(100000)), ArgumentException);
}

TEST(ByteArrayPool, SharedPoolServesManyThreads)
{
    auto& pool = ByteArrayPool::Shared();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < 2000; ++i) {
                // Sizes run from 1000 to 31000, so the threads compete for the same few array
                // sizes.
                auto array = pool.Rent(static_cast<std::size_t>(1000 + (i % 7) * 5000));
                array[0] = static_cast<std::byte>(t);
                array.back() = static_cast<std::byte>(i);
                pool.Return(std::move(array));
            }
        });
    for (auto& thread : threads)
        thread.join();
}
