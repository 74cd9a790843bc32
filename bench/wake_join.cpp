// What waking N - 1 sleeping worker threads and waiting until each has run
// costs, once a frame as the threaded scene path does, on this system: a
// yardstick for the part of the spin pass that is the threads' and not the
// cubes' (under Wine, a wake goes through its server).
//
//   wake_join [THREADS]     default 15; prints the median of 2,000 rounds

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    using Clock = std::chrono::steady_clock;
    const int threads = argc > 1 ? std::max(2, std::atoi(argv[1])) : 15;
    const int workers = threads - 1;
    std::mutex mutex;
    std::condition_variable wake, allDone;
    int round = 0, finished = 0;
    bool stop = false;
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            int seen = 0;
            std::unique_lock<std::mutex> lock(mutex);
            for (;;)
            {
                wake.wait(lock, [&] { return stop || round != seen; });
                if (stop)
                    return;
                seen = round;
                if (++finished == workers)
                    allDone.notify_one();
            }
        });
    std::vector<double> ms;
    for (int r = 0; r < 2000; ++r)
    {
        const auto start = Clock::now();
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished = 0;
            ++round;
            wake.notify_all();
            allDone.wait(lock, [&] { return finished == workers; });
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    for (std::thread& thread : pool)
        thread.join();
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    std::printf("waking %d workers and waiting for them: median %.3f ms (2000 rounds)\n", workers, ms[ms.size() / 2]);
    return 0;
}
