/*
 * Checks the VRequst singleton id generator: numeric ids run from 1 to 1,000,000 and then wrap,
 * text ids keep counting past that, and ids taken from several threads are never repeated.
 * freshGenerator releases and recreates the singleton so each test starts from 1, and
 * idsFromThreads collects and sorts the ids from parallel callers.
 */
#include "VRequst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

VRequst* freshGenerator()
{
    // The singleton persists between tests, so it is released first to reset its counter.
    VRequst::release();
    return VRequst::instance();
}

std::vector<int> idsFromThreads(VRequst* generator, int threads, int perThread)
{
    // Each thread writes only its own vector, so collecting needs no lock; the sorted merge
    // exposes any duplicate or gap.
    std::vector<std::vector<int>> taken(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            taken[t].reserve(perThread);
            for (int i = 0; i < perThread; ++i)
                taken[t].push_back(generator->nextId());
        });
    for (auto& worker : workers)
        worker.join();
    std::vector<int> all;
    for (const auto& part : taken)
        all.insert(all.end(), part.begin(), part.end());
    std::sort(all.begin(), all.end());
    return all;
}

} // namespace

TEST(VRequst, IdsStartAtOneAndWrapAfterOneMillion)
{
    VRequst* generator = freshGenerator();
    for (int expected = 1; expected <= 1000000; ++expected)
        ASSERT_EQ(generator->nextId(), expected);
    // After 1,000,000 the numeric id restarts at 1.
    EXPECT_EQ(generator->nextId(), 1);
    EXPECT_EQ(generator->nextId(), 2);
}

TEST(VRequst, TextIdDoesNotWrapButTheNextNumberDoes)
{
    VRequst* generator = freshGenerator();
    EXPECT_EQ(generator->nextIdString(), QByteArray("1"));
    EXPECT_EQ(generator->nextId(), 2);
    for (int i = 3; i <= 1000000; ++i)
        generator->nextId();
    // The loop used ids 3 through 1,000,000, so the text ids read 1000001 and 1000002 without
    // wrapping, and only the next numeric id wraps to 1.
    EXPECT_EQ(generator->nextIdString(), QByteArray("1000001"));
    EXPECT_EQ(generator->nextIdString(), QByteArray("1000002"));
    EXPECT_EQ(generator->nextId(), 1);
}

TEST(VRequst, ThreadsNeverShareAnId)
{
    VRequst* generator = freshGenerator();
    const std::vector<int> ids = idsFromThreads(generator, 4, 100000);
    ASSERT_EQ(ids.size(), 400000u);
    // 4 threads of 100000 each, sorted, must be exactly 1 through 400000.
    for (int i = 0; i < 400000; ++i)
        ASSERT_EQ(ids[i], i + 1);
}

TEST(VRequst, ThreadsCrossingTheWrapStillGetEachIdOnce)
{
    VRequst* generator = freshGenerator();
    for (int i = 0; i < 999000; ++i)
        generator->nextId();
    // 999,001 .. 1,000,000, then 1 .. 1,000: each exactly once.
    const std::vector<int> ids = idsFromThreads(generator, 4, 500);
    std::vector<int> expected;
    for (int i = 1; i <= 1000; ++i)
        expected.push_back(i);
    for (int i = 999001; i <= 1000000; ++i)
        expected.push_back(i);
    EXPECT_EQ(ids, expected);
}

TEST(VRequst, InstanceIsOneObjectUntilReleased)
{
    VRequst* first = VRequst::instance();
    EXPECT_EQ(VRequst::instance(), first);
    VRequst::release();
    VRequst* second = VRequst::instance();
    ASSERT_NE(second, nullptr);
    // A fresh instance after release starts again from 1.
    EXPECT_EQ(second->nextId(), 1);
}
