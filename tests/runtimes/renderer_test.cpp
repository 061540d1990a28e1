// Renderer candidates, Mesa detection, the remembered choice, the log scan and the shipped files.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "runtime_fixtures.hpp"
#include "runtimes/renderer.hpp"

namespace renderer = skerryclient_lib::renderer;
using renderer::RendererId;
using namespace runtimes_test;

namespace {

// Checks which renderers are offered for a launch and in what order, and the pieces behind that
// choice: finding Mesa, the remembered selection, the log scan and the copying of shipped files.
// pe_image builds the few header bytes that make a file pass as a Windows library, so no real Mesa
// is needed. The fixture joins a scratch folder with made-up hardware facts, and most cases change
// one of them and compare the resulting list of ids.
std::string pe_image(std::size_t size, std::uint16_t machine, std::uint32_t e = 0x80) {
    std::string b(size, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    // Stores the header offset at byte 60 in little-endian order: 0x80 becomes 80 00 00 00.
    for (int i = 0; i < 4; ++i) b[60 + i] = static_cast<char>((e >> (8 * i)) & 0xFF);
    // The signature takes four bytes and the machine two, so the header is written only if all six
    // fit. Offset 65531 in a file of 65536 bytes would end at 65537, and the image stays without
    // one.
    if (e + 6 <= size) {
        // The explicit length 4 keeps the two zero bytes, which a plain C string would lose.
        b.replace(e, 4, std::string("PE\0\0", 4));
        b[e + 4] = static_cast<char>(machine & 0xFF);
        b[e + 5] = static_cast<char>(machine >> 8);
    }
    return b;
}

class Renderer : public ::testing::Test {
protected:
    Renderer() {
        hw.gpu = "Intel(R) UHD Graphics 630 / NVIDIA GeForce RTX 3060";
        hw.gpu_driver = "macOS 14.5";
    }
    std::vector<RendererId> ids(const std::vector<renderer::RendererCandidate>& list) const {
        std::vector<RendererId> out;
        for (const auto& c : list) out.push_back(c.renderer);
        return out;
    }
    std::vector<RendererId> automatic(const std::string& version, const std::string& mode = "mojo") const {
        return ids(renderer::automatic_selection(dir.path(), mode, hw, version));
    }
    // 65536 bytes is the smallest size accepted as a library, and 0x8664 is the x64 machine code.
    stdfs::path add_mesa() const { return dir.write("mesa/x64/opengl32.dll", pe_image(65536, 0x8664)); }
    // Writes a remembered choice that fits the current hw and the present time, then replaces the
    // given fields. Set hw.gpu before calling it, because the fingerprint is taken from hw at that
    // moment.
    void cache(Json overrides) const {
        Json doc{{"policyVersion", 4}, {"minecraftVersion", "1.21.1"}, {"renderer", "NATIVE"}, {"mesaReady", false},
                 {"hardwareFingerprint", renderer::hardware_fingerprint(hw)}, {"gpu", hw.gpu}, {"gpuDriver", hw.gpu_driver},
                 {"validatedAt", renderer::unix_now_secs()}};
        for (auto& [k, v] : overrides.items()) doc[k] = v;
        dir.write("automatic-selection.json", doc.dump(2));
    }

    skerry_test::ScratchDir dir;
    skerryclient_lib::hardware::HardwareInfo hw;
};

TEST_F(Renderer, WithoutMesaEveryModeIsNativeOpenGl) {
    // Asking for a Mesa mode does not help when its library is missing, and native is then the
    // only entry.
    for (const char* mode : {"mojo", "", "native", "mesa-llvmpipe", "Mesa_Software", "mesa-zink", "MESA_D3D12"})
        EXPECT_EQ(automatic("1.21", mode), std::vector<RendererId>{RendererId::NATIVE}) << mode;
    EXPECT_TRUE(renderer::automatic_selection(dir.path(), "native", hw, "1.21")[0].environment.empty());
}

TEST_F(Renderer, AReadyMesaAddsTheSoftwareFallbackWithItsEnvironment) {
    const auto dll = add_mesa();
    // The mode is trimmed and matched without regard to case. The requested renderer comes first,
    // with native kept behind it as the fallback.
    EXPECT_EQ(automatic("1.21", " Mesa_Software "), (std::vector<RendererId>{RendererId::MESA_LLVM_PIPE, RendererId::NATIVE}));
    EXPECT_EQ(automatic("1.21"), (std::vector<RendererId>{RendererId::NATIVE, RendererId::MESA_LLVM_PIPE}));
    const auto c = renderer::mesa_environment(dir.path(), RendererId::MESA_LLVM_PIPE);
    const char* path = std::getenv("PATH");
    // The library folder goes in front of the existing search path, joined with the Windows
    // separator ";".
    EXPECT_EQ(c.environment.at("PATH"), dll.parent_path().string() + ";" + (path ? path : ""));
    EXPECT_EQ(c.environment.at("GALLIUM_DRIVER"), "llvmpipe");
    EXPECT_EQ(c.environment.at("LIBGL_ALWAYS_SOFTWARE"), "true");
    EXPECT_EQ(c.jvm_args, std::vector<std::string>{"-Dorg.lwjgl.opengl.libname=" + dll.string()});
    EXPECT_EQ(renderer::mesa_environment(dir.path(), RendererId::MESA_ZINK).environment.at("MESA_LOADER_DRIVER_OVERRIDE"), "zink");
}

TEST_F(Renderer, OnlyA64BitWindowsImageCountsAsMesa) {
    EXPECT_TRUE(renderer::is_x64_pe(dir.write("ok.dll", pe_image(65536, 0x8664))));
    // One byte below the minimum size.
    EXPECT_FALSE(renderer::is_x64_pe(dir.write("short.dll", pe_image(65535, 0x8664))));
    // 0x14C is the 32-bit x86 machine code.
    EXPECT_FALSE(renderer::is_x64_pe(dir.write("x86.dll", pe_image(65536, 0x14C))));
    EXPECT_FALSE(renderer::is_x64_pe(dir.write("far.dll", pe_image(65536, 0x8664, 65531))));
    EXPECT_FALSE(renderer::is_x64_pe(dir / "missing.dll"));
}

TEST_F(Renderer, ALinkCycleUnderMesaEnds) {
    stdfs::create_directories(dir / "mesa/a");
    // The link in mesa/a leads back to mesa itself. The search must end without a result, and must
    // still find the library once it is added in another branch.
    stdfs::create_directory_symlink("..", dir / "mesa/a/loop");
    EXPECT_EQ(renderer::find_mesa_dir(dir / "mesa"), std::nullopt);
    const auto dll = dir.write("mesa/b/opengl32.dll", pe_image(70000, 0x8664));
    EXPECT_EQ(renderer::find_mesa_dir(dir / "mesa"), dll.parent_path());
}

TEST_F(Renderer, BasicAdaptersPreferSoftwareOnNewerGames) {
    add_mesa();
    hw.gpu = "Microsoft Basic Render Driver / Microsoft Basic Display Adapter";
    EXPECT_EQ(automatic("1.21"), (std::vector<RendererId>{RendererId::MESA_LLVM_PIPE, RendererId::NATIVE}));
    // The same adapters with an older game keep native first, so the rule depends on the game
    // version too.
    EXPECT_EQ(automatic("1.16.5"), (std::vector<RendererId>{RendererId::NATIVE, RendererId::MESA_LLVM_PIPE}));
    // One real GPU beside it outranks the basic adapter.
    hw.gpu = "Microsoft Basic Render Driver / NVIDIA GeForce RTX 3060";
    EXPECT_EQ(automatic("1.21"), (std::vector<RendererId>{RendererId::NATIVE, RendererId::MESA_LLVM_PIPE}));
}

TEST_F(Renderer, TheRememberedChoiceCountsOnlyForTheSameMachineAndVersion) {
    cache({{"renderer", "NATIVE"}, {"validatedAt", 0}});
    EXPECT_EQ(automatic("1.21.1"), std::vector<RendererId>{RendererId::NATIVE});
    add_mesa();
    hw.gpu = "Microsoft Basic Render Driver";
    // Without this entry the basic adapter would put Mesa first, so native in front proves that
    // the entry was used. A validatedAt of 0 shows that a remembered native choice does not
    // expire.
    cache({{"renderer", "NATIVE"}, {"mesaReady", true}, {"validatedAt", 0}});
    EXPECT_EQ(automatic("1.21.1"), (std::vector<RendererId>{RendererId::NATIVE, RendererId::MESA_LLVM_PIPE}));
    // The entry was made for 1.21.1. For another version it is ignored and the basic adapter rule
    // applies again.
    EXPECT_EQ(automatic("1.21.4"), (std::vector<RendererId>{RendererId::MESA_LLVM_PIPE, RendererId::NATIVE}));

    // With a real GPU the default is native first, so Mesa in front can now come only from the
    // remembered entry.
    hw.gpu = "NVIDIA GeForce RTX 3060";
    const auto now = renderer::unix_now_secs();
    // A remembered Mesa choice holds for 86400 seconds. This one is 86395 seconds old, and the 5
    // seconds of slack allow for time passing during the test; the next one, at 86401, is too old.
    cache({{"renderer", "MESA_LLVM_PIPE"}, {"mesaReady", true}, {"validatedAt", now - 86400 + 5}});
    EXPECT_EQ(automatic("1.21.1")[0], RendererId::MESA_LLVM_PIPE);
    cache({{"renderer", "MESA_LLVM_PIPE"}, {"mesaReady", true}, {"validatedAt", now - 86401}});
    EXPECT_EQ(automatic("1.21.1")[0], RendererId::NATIVE);
    // Each round spoils one field of an entry that would otherwise be accepted, and one mismatch
    // is enough to fall back to native.
    for (const Json& ignored : {Json{{"policyVersion", 3}}, Json{{"mesaReady", false}}, Json{{"renderer", "MESA_ZINK"}},
                                Json{{"hardwareFingerprint", "other"}}}) {
        Json o{{"renderer", "MESA_LLVM_PIPE"}, {"mesaReady", true}};
        for (auto& [k, v] : ignored.items()) o[k] = v;
        cache(o);
        EXPECT_EQ(automatic("1.21.1")[0], RendererId::NATIVE) << ignored.dump();
    }
}

TEST_F(Renderer, TheChoiceIsWrittenSortedWithTheFingerprint) {
    // The folder does not exist yet, so writing the choice has to create it.
    renderer::write_automatic_selection(dir / "fresh", "1.21.4", hw, RendererId::NATIVE);
    auto doc = skerryclient_lib::parse_json(skerry_test::read_file(dir / "fresh/automatic-selection.json"));
    ASSERT_TRUE(doc);
    // Graphics card, driver, system and architecture, joined with "|" and in lower case.
    EXPECT_EQ(doc->at("hardwareFingerprint"), "intel(r) uhd graphics 630 / nvidia geforce rtx 3060|macos 14.5|macos|x86_64");
    EXPECT_EQ(doc->at("policyVersion"), 4);
    EXPECT_EQ(doc->at("renderer"), "NATIVE");
    EXPECT_EQ(automatic("1.21.4").size(), 1u);
    EXPECT_EQ(ids(renderer::automatic_selection(dir / "fresh", "mojo", hw, "1.21.4"))[0], RendererId::NATIVE);
}

TEST_F(Renderer, TheLogScanLooksAtTheLastTwoMebibytes) {
    const auto log = dir.write("game.log", "[main] GLFW Error 65542: WGL: The driver does not appear to support OpenGL\n");
    // The text is matched without regard to case and reported in its lower-case form.
    EXPECT_EQ(renderer::graphics_failure_in_log(RendererId::NATIVE, log), "graphics initialization reported `glfw error 65542`");
    // Exactly 2097152 filler bytes follow the error line, which puts the whole line just outside
    // the part that is read.
    const auto old = dir.write("old.log", "GLFW Error 65542\n" + std::string(2097152, 'x'));
    EXPECT_EQ(renderer::graphics_failure_in_log(RendererId::NATIVE, old), std::nullopt);
    const auto zink = dir.write("zink.log", "MESA: error: Failed to choose pdev\n");
    EXPECT_EQ(renderer::graphics_failure_in_log(RendererId::MESA_ZINK, zink), "Mesa Zink initialization reported `failed to choose pdev`");
    // The same log means nothing for native, since this message belongs to the Zink patterns
    // alone.
    EXPECT_EQ(renderer::graphics_failure_in_log(RendererId::NATIVE, zink), std::nullopt);
    EXPECT_EQ(renderer::graphics_failure_in_log(RendererId::NATIVE, dir / "none.log"), std::nullopt);
}

TEST_F(Renderer, ShippedFilesAreCopiedOnceAndNeverOverwritten) {
    skerry_test::ScratchDir source;
    source.write("mesa/x64/opengl32.dll", "dll");
    source.write("notes.txt", "v1");
    stdfs::create_symlink("notes.txt", source / "link.txt");
    auto first = renderer::provision_bundled(source.path(), dir / "renderers");
    ASSERT_TRUE(first);
    // Two regular files are copied. The link is skipped and not counted.
    EXPECT_EQ(*first, 2u);
    EXPECT_FALSE(stdfs::exists(dir / "renderers/link.txt"));
    source.write("notes.txt", "v2");
    // Both targets exist, so nothing is copied and the changed source text does not replace v1.
    EXPECT_EQ(*renderer::provision_bundled(source.path(), dir / "renderers"), 0u);
    EXPECT_EQ(skerry_test::read_file(dir / "renderers/notes.txt"), "v1");
    // A missing source folder is not an error, it just copies nothing.
    EXPECT_EQ(*renderer::provision_bundled(dir / "nothing", dir / "renderers"), 0u);
}

}  // namespace
