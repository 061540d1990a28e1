#pragma once
// Builds ZIP archives in memory for tests: files, folders and symbolic links, names as given.
#include <string>
#include <vector>

namespace skerry_test {

struct ZipItem {
    enum class Type { file, directory, symlink };
    std::string name;
    std::string content;  // a link's target for symlinks
    Type type = Type::file;
};

std::string make_zip(const std::vector<ZipItem>& items);

}  // namespace skerry_test
