#include "launch/arguments.hpp"


namespace skerryclient_lib::minecraft {

std::string substitute_placeholders(std::string_view text, const PlaceholderTable& table) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text[i] == '$') {
            for (const auto& [key, value] : table) {
                if (text.substr(i, key.size()) == key) {
                    out += value;
                    i += key.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out.push_back(text[i++]);
    }
    return out;
}

bool keep_jvm_argument(std::string_view argument) {
    for (std::string_view prefix :
         {"-Xmx", "-Xms",
          "-Djava.library.path=", "-Djna.tmpdir=", "-Dorg.lwjgl.system.SharedLibraryExtractPath=",
          "-Dio.netty.native.workdir=", "-Dminecraft.launcher.brand=", "-Dminecraft.launcher.version="})
        if (argument.starts_with(prefix)) return false;
    return true;
}

}  // namespace skerryclient_lib::minecraft
