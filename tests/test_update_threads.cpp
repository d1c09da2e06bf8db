// The update on worker threads: the same writes, bit for bit and in the same
// order, whether the pure passes run on one thread, on two or on seven, and
// when no worker can be started at all (the calling thread then does every
// share, and smooths each next block itself before writing the current one).
// Every share is made small, and so are the writer's blocks, so even this
// object is split and written while the next block is being smoothed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "normals/corner_writer.h"
#include "normals/update_gather.h"
#include "normals/update_pipeline.h"
#include "plugin/commands.h"
#include "normals/worker_threads.h"
#include "support/fake_host.h"

namespace {

using fakehost::FakeHost;

constexpr double kPi = 3.141592653589793;

// A bumpy grid on two surfaces with groups of every role: group 1 has
// polygons that both give and take (its hand-over keeps its order), group 3
// only separate donors and receivers (its hand-over may be split), and a fan
// whose centre has far more than six entries. Untagged, no corner normal is
// kept until the writing: each block is smoothed while the one before it is
// written.
void buildObject(FakeHost& host, bool tagged) {
    host.surface("Default", kPi / 3);
    host.surface("Tight", kPi / 9);
    const int n = tagged ? 24 : 140;
    std::vector<uint32_t> grid;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) grid.push_back(host.point(x, y, 0.4 * std::sin(0.7 * x) * std::cos(0.5 * y)));
    const char* tags[] = {"", "0:1", "1:1", "1:0", "1:1", "4:0", "0:4", "0:5", "2:0", "2:3", "1:1"};
    int k = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x, ++k) {
            uint32_t a = grid[y * (n + 1) + x], b = grid[y * (n + 1) + x + 1];
            uint32_t c = grid[(y + 1) * (n + 1) + x + 1], d = grid[(y + 1) * (n + 1) + x];
            const char* surface = (x / 6 + y / 6) % 3 == 2 ? "Tight" : "Default";
            std::string tag = tags[(k * 7 + y) % 11];
            host.polygon({a, b, c, d}, surface, tag.empty() || !tagged ? std::nullopt : std::optional<std::string>(tag));
        }
    uint32_t centre = host.point(30, 5, 1);
    std::vector<uint32_t> rim;
    for (int i = 0; i < 20; ++i) rim.push_back(host.point(30 + std::cos(i * kPi / 10), 5 + std::sin(i * kPi / 10), 0.3 * (i % 3)));
    for (int i = 0; i < 20; ++i)
        host.polygon({centre, rim[i], rim[(i + 1) % 20]}, "Default",
                     tagged ? std::optional<std::string>(i % 4 ? "0:4" : "4:0") : std::nullopt);
}

struct UpdateRun {
    std::vector<fakehost::Write> writes;
    std::vector<int32_t> doneCodes;
};

UpdateRun runUpdate(bool tagged, int32_t threads, bool refused) {
    setWorkerThreadCount(threads);
    setMinimumItemsPerWorker(1);
    setWorkerStartsRefused(refused);
    setWriterBlockCorners(4096);
    FakeHost host;
    buildObject(host, tagged);
    updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
    setWorkerThreadCount(0);
    setMinimumItemsPerWorker(0);
    setWorkerStartsRefused(false);
    setWriterBlockCorners(0);
    return {host.writes, host.doneCodes};
}

void expectSameWrites(const UpdateRun& expected, const UpdateRun& actual, const std::string& what) {
    ASSERT_EQ(expected.writes.size(), actual.writes.size()) << what;
    EXPECT_EQ(expected.doneCodes, actual.doneCodes) << what;
    for (size_t i = 0; i < expected.writes.size(); ++i) {
        const fakehost::Write& e = expected.writes[i];
        const fakehost::Write& a = actual.writes[i];
        ASSERT_TRUE(e.point == a.point && e.polygon == a.polygon &&
                    std::memcmp(e.value.data(), a.value.data(), sizeof e.value) == 0)
            << what << ": write " << i << " differs";
    }
}

class UpdateThreads : public ::testing::TestWithParam<bool> {};

TEST_P(UpdateThreads, OneTwoAndSevenThreadsWriteTheSameBits) {
    bool tagged = GetParam();
    UpdateRun one = runUpdate(tagged, 1, false);
    size_t n = tagged ? 24 : 140;
    ASSERT_EQ(one.writes.size(), n * n * 4u + 20u * 3u);
    EXPECT_EQ(one.doneCodes, std::vector<int32_t>{kEditKeep});
    expectSameWrites(one, runUpdate(tagged, 2, false), "two threads");
    expectSameWrites(one, runUpdate(tagged, 7, false), "seven threads");
}

TEST_P(UpdateThreads, RefusedThreadStartsLeaveTheWorkToTheCallingThread) {
    bool tagged = GetParam();
    expectSameWrites(runUpdate(tagged, 1, false), runUpdate(tagged, 7, true), "seven threads, none started");
}

INSTANTIATE_TEST_SUITE_P(Update, UpdateThreads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tagged" : "Untagged"; });

// The polygon scan hands its polygons to the workers a few at a time while
// it goes on: a polygon of many corners makes the scan's tables grow while
// a block runs, and a point the scan never gave leaves its neighbours'
// angles until the scan is over. Every way of cutting and sharing the scan
// writes what one thread writes with the scan in one piece.
UpdateRun runPipelinedScan(int32_t threads, bool refused, uint32_t scanBlockCorners) {
    setWorkerThreadCount(threads);
    setMinimumItemsPerWorker(1);
    setWorkerStartsRefused(refused);
    setScanBlockCorners(scanBlockCorners);
    FakeHost host;
    buildObject(host, true);
    std::vector<uint32_t> ring;
    for (int i = 0; i < 300; ++i)
        ring.push_back(host.point(70 + 9 * std::cos(i * kPi / 150), -20 + 9 * std::sin(i * kPi / 150), 0.2 * (i % 5)));
    host.polygon(ring, "Default");
    uint32_t ghost = uint32_t(host.points.size()) + 50;  // an ID the point scan never gives
    uint32_t a = host.point(60, -5, 0), b = host.point(61, -5, 0.5), c = host.point(61, -4, 0);
    host.polygon({a, b, ghost, c}, "Default");
    host.polygons.back().normal = fakehost::Vec{0, 0, 1};
    host.polygon({a, c, host.point(60, -4, 0.3)}, "Default");
    updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
    setWorkerThreadCount(0);
    setMinimumItemsPerWorker(0);
    setWorkerStartsRefused(false);
    setScanBlockCorners(0);
    return {host.writes, host.doneCodes};
}

TEST(UpdateThreads, AScanHandedOverInBlocksWritesTheSameBits) {
    UpdateRun whole = runPipelinedScan(1, false, 0);
    ASSERT_EQ(whole.doneCodes, std::vector<int32_t>{kEditKeep});
    for (uint32_t blockCorners : {7u, 64u, 1000u}) {
        std::string blocks = " in blocks of " + std::to_string(blockCorners) + " corners";
        expectSameWrites(whole, runPipelinedScan(1, false, blockCorners), "one thread" + blocks);
        expectSameWrites(whole, runPipelinedScan(2, false, blockCorners), "two threads" + blocks);
        expectSameWrites(whole, runPipelinedScan(7, false, blockCorners), "seven threads" + blocks);
        expectSameWrites(whole, runPipelinedScan(7, true, blockCorners), "seven threads, none started" + blocks);
    }
}

TEST(WorkerThreads, TheHardwareCountIsCappedAtEight) {
    setWorkerThreadCount(0);
    EXPECT_GE(workerThreadCount(), 1);
    EXPECT_LE(workerThreadCount(), kMaxWorkerThreads);
    setWorkerThreadCount(7);
    EXPECT_EQ(workerThreadCount(), 7);
    setWorkerThreadCount(0);
}

// Shares cover the range exactly once, however many threads and items.
TEST(WorkerThreads, EveryItemIsWorkedOnOnce) {
    struct Tally {
        std::vector<int> seen;
    };
    setMinimumItemsPerWorker(1);
    for (int32_t threads : {1, 2, 7, 8}) {
        for (uint32_t count : {0u, 1u, 5u, 7u, 1000u}) {
            for (bool refused : {false, true}) {
                setWorkerThreadCount(threads);
                setWorkerStartsRefused(refused);
                Tally tally;
                tally.seen.assign(count, 0);
                runInParallel(count, [](void* context, uint32_t begin, uint32_t end) {
                    for (uint32_t i = begin; i < end; ++i) ++static_cast<Tally*>(context)->seen[i];
                }, &tally);
                for (uint32_t i = 0; i < count; ++i)
                    ASSERT_EQ(tally.seen[i], 1) << threads << " threads, " << count << " items, item " << i;
            }
        }
    }
    setWorkerThreadCount(0);
    setMinimumItemsPerWorker(0);
    setWorkerStartsRefused(false);
}

// Inside a pool scope the workers wait between passes instead of ending.
// Round after round, with three background passes at once each splitting its
// range again (more shares than the pool has workers, so some fall to the
// threads that asked), every item is still worked on exactly once; a scope
// inside another changes nothing, and a second scope starts workers anew.
TEST(WorkerThreads, PooledWorkersServeRoundAfterRound) {
    struct Tally {
        std::vector<int> seen;
    };
    auto tallyRange = [](void* context, uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end; ++i) ++static_cast<Tally*>(context)->seen[i];
    };
    setMinimumItemsPerWorker(1);
    for (bool refused : {false, true}) {
        setWorkerStartsRefused(refused);
        for (int scopes = 0; scopes < 2; ++scopes) {
            WorkerPoolScope pool;
            WorkerPoolScope inner;
            setWorkerThreadCount(8);
            for (uint32_t round = 0; round < 50; ++round) {
                uint32_t count = 100 + round * 7;
                Tally tallies[4];
                for (Tally& t : tallies) t.seen.assign(count, 0);
                BackgroundWork background[3];
                for (int b = 0; b < 3; ++b) startInBackground(&background[b], count, tallyRange, &tallies[b]);
                runInParallel(count, tallyRange, &tallies[3]);
                for (BackgroundWork& work : background) finishBackground(&work);
                for (const Tally& t : tallies)
                    for (uint32_t i = 0; i < count; ++i)
                        ASSERT_EQ(t.seen[i], 1) << "round " << round << ", item " << i << (refused ? ", refused" : "");
            }
        }
    }
    setWorkerThreadCount(0);
    setMinimumItemsPerWorker(0);
    setWorkerStartsRefused(false);
}

}  // namespace
