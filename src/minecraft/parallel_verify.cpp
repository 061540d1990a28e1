/*
 * Hashes a list of files on several threads that draw indexes from one atomic counter, and returns
 * the answers in input order.
 */
#include "minecraft/parallel_verify.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "minecraft/file_integrity.hpp"

namespace skerryclient_lib::minecraft {

std::vector<bool> verify_files(const std::vector<FileCheck>& checks) {
    // One char per entry, since neighbouring vector<bool> bits share memory and parallel writes to
    // them would race.
    std::vector<char> passed(checks.size(), 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < checks.size(); i = next++)
            passed[i] = file_integrity::verify_file_native(checks[i].path, checks[i].digest, checks[i].size) ? 1 : 0;
    };
    // At most one thread per 64 files: 130 checks allow (130 + 63) / 64 = 3, the calling thread
    // included.
    const std::size_t threads =
        std::min<std::size_t>({8, std::max(1u, std::thread::hardware_concurrency()), (checks.size() + 63) / 64});
    {
        // Leaving this block joins the threads, so passed is complete when it is read.
        std::vector<std::jthread> pool;
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
    }
    return {passed.begin(), passed.end()};
}

}  // namespace skerryclient_lib::minecraft
