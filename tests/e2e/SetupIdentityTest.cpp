// The Windows setup executable as Explorer and signing tools see it: built by the real
// builder from the win64 (and, when built, win32) stub, its version resource and icon are
// read back with the project's PE reader and with icoutils' wrestool; signed by
// osslsigncode it verifies, and the setup still stages its payload from it and installs.
#include "E2EFixture.h"

#include "install/PayloadLayout.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/PeImage.h"
#include "platform/sys/VersionInfo.h"
#include "platform/sys/VersionResource.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;
using ::testing::HasSubstr;

namespace {

namespace pe = sys::pe;

std::string Host(const std::string& hostPath) {
  return testing_support::ReadHostText(hostPath);
}

void Add16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Add32(std::string& out, uint32_t v) {
  Add16(out, v & 0xFFFF);
  Add16(out, v >> 16);
}
uint32_t Get32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8) |
         (static_cast<uint8_t>(s[at + 2]) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

// One image of an icon: its directory entry's fields and its bytes.
struct TIconImage {
  uint8_t Width, Height;
  uint16_t Bits;
  std::string Bytes;
};

// A 32-bit bitmap image of a solid colour, with its mask.
TIconImage Bitmap(uint8_t size, uint32_t argb) {
  std::string b;
  Add32(b, 40);
  Add32(b, size);
  Add32(b, size * 2u);
  Add16(b, 1);
  Add16(b, 32);
  for (int i = 0; i < 6; ++i)
    Add32(b, 0);
  for (uint32_t i = 0; i < uint32_t{size} * size; ++i)
    Add32(b, argb);
  b.append(size * ((size + 31u) / 32u * 4u), '\0');
  return {size, size, 32, b};
}

// An .ico file laid out as icoutils writes one: the directory, then the images in order.
std::string IcoFile(const std::vector<TIconImage>& images) {
  std::string ico;
  Add16(ico, 0);
  Add16(ico, 1);
  Add16(ico, static_cast<uint32_t>(images.size()));
  uint32_t at = 6 + 16 * static_cast<uint32_t>(images.size());
  for (const TIconImage& i : images) {
    ico += static_cast<char>(i.Width);
    ico += static_cast<char>(i.Height);
    ico += '\0';
    ico += '\0';
    Add16(ico, 1);
    Add16(ico, i.Bits);
    Add32(ico, static_cast<uint32_t>(i.Bytes.size()));
    Add32(ico, at);
    at += static_cast<uint32_t>(i.Bytes.size());
  }
  for (const TIconImage& i : images)
    ico += i.Bytes;
  return ico;
}

// The icon group the loader reads for those images (icons 1..n).
std::string GroupOf(const std::vector<TIconImage>& images) {
  std::string g;
  Add16(g, 0);
  Add16(g, 1);
  Add16(g, static_cast<uint32_t>(images.size()));
  uint32_t id = 1;
  for (const TIconImage& i : images) {
    g += static_cast<char>(i.Width);
    g += static_cast<char>(i.Height);
    g += '\0';
    g += '\0';
    Add16(g, 1);
    Add16(g, i.Bits);
    Add32(g, static_cast<uint32_t>(i.Bytes.size()));
    Add16(g, id++);
  }
  return g;
}

std::vector<pe::TResource> ResourcesOf(const std::string& image) {
  pe::TMemorySource source(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  std::vector<pe::TResource> resources;
  EXPECT_TRUE(pe::ReadResources(source, resources)) << "the resource tree does not read back";
  return resources;
}

std::string DataOf(const std::vector<pe::TResource>& resources, uint32_t type, uint32_t name) {
  for (const pe::TResource& r : resources)
    if (r.Type.Is(type) && r.Name.Is(name)) return std::string(r.Data.begin(), r.Data.end());
  return "<none>";
}

// What a shell command prints, and its exit status on the last line.
std::string Shell(const std::string& command) {
  return testing_support::CaptureCommand(command + " 2>&1; echo \"status=$?\"");
}

bool Have(const char* tool) {
  return Shell(std::string("command -v ") + tool + " >/dev/null").find("status=0") !=
         std::string::npos;
}

class SetupIdentityTest : public E2ETest, public ::testing::WithParamInterface<const char*> {
protected:
  // The stub of a Windows target as the builder finds it beside itself.
  static std::string StubOf(const std::string& target) {
    const std::string tree = target == "win32" ? "mingw-i686" : "mingw-x86_64";
    return (fs::path(TESSALY_PACK).parent_path() / ".." / ".." / tree / "tools" /
            "tessaly-setup.exe")
        .lexically_normal()
        .string();
  }
  std::string HostExe() const { return sys::HostPath(Exe); }

  // The version strings as the project's version functions give them.
  static std::string VersionString(const std::string& file, const std::string& name) {
    uint32_t handle = 0;
    const uint32_t size = sys::GetFileVersionInfoSizeA(file, &handle);
    if (size == 0) return "<no version resource>";
    std::vector<uint8_t> block(size);
    if (!sys::GetFileVersionInfoA(file, handle, size, block.data())) return "<unreadable>";
    void* value = nullptr;
    uint32_t length = 0;
    if (!sys::VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\" + name, &value, &length))
      return "<none>";
    return static_cast<const char*>(value);
  }
  static sys::VS_FIXEDFILEINFO FixedInfo(const std::string& file) {
    sys::VS_FIXEDFILEINFO info{};
    uint32_t handle = 0;
    const uint32_t size = sys::GetFileVersionInfoSizeA(file, &handle);
    std::vector<uint8_t> block(std::max<uint32_t>(size, 1));
    void* value = nullptr;
    uint32_t length = 0;
    if (size != 0 && sys::GetFileVersionInfoA(file, handle, size, block.data()) &&
        sys::VerQueryValueA(block.data(), "\\", &value, &length) && length == sizeof info)
      std::memcpy(&info, value, sizeof info);
    return info;
  }

  // A self-signed code-signing certificate and its key, made with openssl.
  void MakeCertificate() {
    const std::string out = Shell("cd '" + Work +
                                  "' && openssl req -x509 -newkey rsa:2048 -nodes"
                                  " -keyout key.pem -out cert.pem -days 2 -subj"
                                  " '/CN=Tessaly Test Signer' -addext"
                                  " extendedKeyUsage=codeSigning");
    ASSERT_THAT(out, HasSubstr("status=0")) << out;
  }
};

INSTANTIATE_TEST_SUITE_P(Stubs, SetupIdentityTest, ::testing::Values("win64", "win32"),
                         [](const auto& info) { return std::string(info.param); });

// The setup's version resource and icon, for an icon given on the command line, taken
// from the script's Application Icon=, and for none (the stub's own stays).
TEST_P(SetupIdentityTest, VersionAndIconReadBackAsAskedWithOurReaderAndWithWrestool) {
  const std::string target = GetParam();
  const std::string stubPath = StubOf(target);
  E2E_REQUIRE(fs::exists(stubPath), "the " + target + " stub (build its mingw preset)");
  E2E_REQUIRE(Have("wrestool"), "wrestool (icoutils)");
  const std::vector<pe::TResource> stubResources = ResourcesOf(Host(stubPath));

  const std::vector<TIconImage> given = {Bitmap(16, 0xFF2040C0), Bitmap(32, 0xFFC04020)};
  const std::vector<TIconImage> placed = {Bitmap(48, 0xFF10A010)};
  Put("app.txt", "hello");
  Put("given.ico", IcoFile(given));
  Put("placed.ico", IcoFile(placed));
  struct TCase {
    const char* What;
    std::vector<std::string> ScriptLines, Options;
    const std::vector<TIconImage>* Icon; // nullptr: the stub's own icon stays
  };
  const std::string givenPath = Maker + "/given.ico";
  const std::vector<TCase> cases = {
      {"--icon", {}, {"--icon", givenPath}, &given},
      {"Application Icon=",
       {"Install<Program Files=placed.ico", "Application Icon=placed.ico"},
       {},
       &placed},
      {"--icon over Application Icon=",
       {"Install<Program Files=placed.ico", "Application Icon=placed.ico"},
       {"--icon", givenPath},
       &given},
      {"no icon", {}, {}, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::string> lines = {"Install<Program Files=app.txt",
                                      "Application Name=Caf\xE9 Sketch",
                                      "DestinationDir=Program Files\\Sketch",
                                      "Application Version=3.14.2-rc1",
                                      "Company Name=Ignored Inc",
                                      "Publisher=Tessaly Test Works"};
    lines.insert(lines.end(), c.ScriptLines.begin(), c.ScriptLines.end());
    std::vector<std::string> options = {"--stub", target, "--no-uninstaller"};
    options.insert(options.end(), c.Options.begin(), c.Options.end());
    Pack(Lines(lines), "setup", options);
    ASSERT_TRUE(fs::exists(HostExe())) << PackOutput;
    // The project's version functions.
    EXPECT_EQ(VersionString(Exe, "ProductName"), "Caf\xE9 Sketch");
    EXPECT_EQ(VersionString(Exe, "CompanyName"), "Tessaly Test Works");
    EXPECT_EQ(VersionString(Exe, "ProductVersion"), "3.14.2-rc1");
    EXPECT_EQ(VersionString(Exe, "FileVersion"), "3.14.2-rc1");
    EXPECT_EQ(VersionString(Exe, "FileDescription"), "Caf\xE9 Sketch Setup");
    EXPECT_EQ(VersionString(Exe, "OriginalFilename"), "setup");
    const sys::VS_FIXEDFILEINFO fixed = FixedInfo(Exe);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, (3u << 16) | 14u);
    EXPECT_EQ(fixed.dwFileVersionLS, 2u << 16);
    EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS);
    EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);

    // The icon group and its images, and every other resource of the stub as it was.
    const std::string built = Host(HostExe());
    const std::vector<pe::TResource> resources = ResourcesOf(built);
    if (c.Icon != nullptr) {
      EXPECT_EQ(DataOf(resources, pe::kTypeGroupIcon, 1), GroupOf(*c.Icon));
      for (uint32_t i = 0; i < c.Icon->size(); ++i)
        EXPECT_EQ(DataOf(resources, pe::kTypeIcon, i + 1), (*c.Icon)[i].Bytes) << "icon " << i + 1;
    }
    size_t kept = 0;
    for (const pe::TResource& s : stubResources) {
      if (s.Type.Is(pe::kTypeVersion)) continue;
      if (c.Icon != nullptr && (s.Type.Is(pe::kTypeIcon) || s.Type.Is(pe::kTypeGroupIcon)))
        continue;
      const bool same =
          std::any_of(resources.begin(), resources.end(), [&](const pe::TResource& r) {
            return r.Type == s.Type && r.Name == s.Name && r.Language == s.Language &&
                   r.Data == s.Data;
          });
      EXPECT_TRUE(same) << "a resource of type " << s.Type.Id << " and name " << s.Name.Id
                        << " of the stub was not kept";
      ++kept;
    }
    if (c.Icon == nullptr) {
      EXPECT_GT(kept, 0u) << "the stub's own icon should have stayed";
    }

    // icoutils: the raw version resource is the one our reader finds, and the icon group
    // comes out as the .ico that was asked for (wrestool pads its output with zeros).
    std::vector<uint8_t> raw;
    pe::TMemorySource source(reinterpret_cast<const uint8_t*>(built.data()), built.size());
    ASSERT_EQ(sys::version::ReadVersionResource(source, raw), 0u);
    const std::string wrestoolVersion =
        testing_support::CaptureCommand("wrestool -x --raw -t16 '" + HostExe() + "'");
    EXPECT_EQ(wrestoolVersion, std::string(raw.begin(), raw.end()));
    std::u16string product = u"Caf\u00E9 Sketch";
    EXPECT_NE(wrestoolVersion.find(
                  std::string(reinterpret_cast<const char*>(product.data()), product.size() * 2)),
              std::string::npos);
    const std::string ico = testing_support::CaptureCommand("wrestool -x -t14 '" + HostExe() + "'");
    const std::string wanted =
        c.Icon != nullptr ? IcoFile(*c.Icon) : Host(TESSALY_SOURCE_DIR "/tools/setup/setup.ico");
    ASSERT_GE(ico.size(), wanted.size());
    EXPECT_EQ(ico.substr(0, wanted.size()), wanted);
    EXPECT_EQ(ico.find_first_not_of('\0', wanted.size()), std::string::npos);
  }
}

// Signed after the build by osslsigncode (the certificate table behind the payload), the
// setup verifies and still stages and installs; the builder's read-back ran on the signed file.
// The setup asks Windows for elevation before it starts, unless its script installs for
// the current user by default; read back by our reader and by wrestool.
TEST_P(SetupIdentityTest, TheManifestsExecutionLevelFollowsTheScript) {
  const std::string target = GetParam();
  E2E_REQUIRE(fs::exists(StubOf(target)), "the " + target + " stub (build its mingw preset)");
  E2E_REQUIRE(Have("wrestool"), "wrestool (icoutils)");
  Put("app.txt", "hello");
  struct TCase {
    const char* Line;
    const char* Level;
  } cases[] = {{"", "level=\"requireAdministrator\""},
               {"PrivilegesRequired=lowest", "level=\"asInvoker\""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    Pack(Lines({"Install<Program Files=app.txt", "Application Name=Sketch",
                "DestinationDir=Program Files\\Sketch", c.Line}),
         "setup", {"--stub", target, "--no-uninstaller"});
    ASSERT_TRUE(fs::exists(HostExe())) << PackOutput;
    const std::string ours = DataOf(ResourcesOf(Host(HostExe())), pe::kTypeManifest, 1);
    EXPECT_NE(ours.find(c.Level), std::string::npos) << ours;
    const std::string theirs =
        testing_support::CaptureCommand("wrestool -x --raw -t24 '" + HostExe() + "'");
    EXPECT_EQ(theirs, ours);
  }
}

TEST_P(SetupIdentityTest, ASignedSetupVerifiesAndInstalls) {
  const std::string target = GetParam();
  E2E_REQUIRE(fs::exists(StubOf(target)), "the " + target + " stub (build its mingw preset)");
  E2E_REQUIRE(Have("osslsigncode") && Have("openssl"), "osslsigncode and openssl");
  MakeCertificate();
  Put("app.txt", std::string(70000, 'x') + "end");
  Pack(Lines({"Install<Program Files=app.txt", "Application Name=Signed",
              "DestinationDir=Program Files\\Signed", "Company URL=https://tessaly.example.org"}),
       "setup",
       {"--stub", target, "--no-uninstaller", "--sign-cert", Work + "/cert.pem", "--sign-key",
        Work + "/key.pem"});
  const std::string verify =
      Shell("osslsigncode verify -CAfile '" + Work + "/cert.pem' -in '" + HostExe() + "'");
  EXPECT_THAT(verify, HasSubstr("Signature verification: ok")) << verify;
  EXPECT_THAT(verify, HasSubstr("status=0"));

  const std::string bytes = Host(HostExe());
  pe::TMemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  pe::TLayout layout;
  ASSERT_TRUE(pe::ReadLayout(source, layout));
  const pe::TDirectory table = layout.Directories[pe::kDirSecurity];
  ASSERT_NE(table.Address, 0u) << "no certificate table";
  EXPECT_EQ(uint64_t{table.Address} + table.Size, bytes.size());
  EXPECT_EQ(pe::AppendedDataEnd(source, PayloadLayout::CopyOffset), table.Address);

  Start();
  WalkToFinish();
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(Read("C:\\Program Files\\Signed\\app.txt"), std::string(70000, 'x') + "end");
}

// Whatever a certificate table holds, none of its bytes is taken for the payload's: a
// table made to hold a local header and an end record with the setup's signatures, where
// the end-record search from the file's end would find them first.
TEST_P(SetupIdentityTest, RecordsInsideTheCertificateTableAreNeverReadAsThePayload) {
  const std::string target = GetParam();
  E2E_REQUIRE(fs::exists(StubOf(target)), "the " + target + " stub (build its mingw preset)");
  Put("app.txt", "the real one");
  Pack(Lines({"Install<Program Files=app.txt", "Application Name=Tabled",
              "DestinationDir=Program Files\\Tabled"}),
       "setup", {"--stub", target, "--no-uninstaller"});
  std::string bytes = Host(HostExe());
  ASSERT_GT(bytes.size(), size_t(PayloadLayout::CopyOffset));
  bytes.append((8 - bytes.size() % 8) % 8, '\0');
  const auto at = static_cast<uint32_t>(bytes.size());
  // A whole archive of its own: "app.txt" holding "false", its local header, central
  // header and end record, with offsets counted from the setup's copy offset.
  const std::string fake = "false";
  uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : fake) {
    crc ^= static_cast<uint8_t>(ch);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  const uint32_t local = at + 8 - static_cast<uint32_t>(PayloadLayout::CopyOffset);
  std::string blob;
  Add32(blob, PayloadLayout::LocalSignature);
  Add16(blob, 10);
  for (int i = 0; i < 4; ++i)
    Add16(blob, 0); // flags, stored, time, date
  Add32(blob, crc);
  Add32(blob, 5);
  Add32(blob, 5);
  Add16(blob, 7);
  Add16(blob, 0);
  blob += "app.txt" + fake;
  const uint32_t central = local + static_cast<uint32_t>(blob.size());
  Add32(blob, PayloadLayout::CentralSignature);
  Add16(blob, 20);
  Add16(blob, 10);
  for (int i = 0; i < 4; ++i)
    Add16(blob, 0);
  Add32(blob, crc);
  Add32(blob, 5);
  Add32(blob, 5);
  Add16(blob, 7);
  for (int i = 0; i < 4; ++i)
    Add16(blob, 0); // extra, comment, disk, internal attributes
  Add32(blob, 0x20);
  Add32(blob, local);
  blob += "app.txt";
  Add32(blob, PayloadLayout::EndSignature);
  Add32(blob, 0);
  Add16(blob, 1);
  Add16(blob, 1);
  Add32(blob, 46 + 7);
  Add32(blob, central);
  Add16(blob, 0);
  blob.append((8 - blob.size() % 8) % 8, '\0');
  std::string certificate;
  Add32(certificate, 8 + static_cast<uint32_t>(blob.size()));
  Add16(certificate, 0x0200);
  Add16(certificate, 0x0002);
  certificate += blob;
  bytes += certificate;
  pe::TMemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  pe::TLayout layout;
  ASSERT_TRUE(pe::ReadLayout(source, layout));
  const uint32_t dir = layout.DirectoryAt(pe::kDirSecurity);
  for (int i = 0; i < 4; ++i) {
    bytes[dir + i] = static_cast<char>(at >> (8 * i));
    bytes[dir + 4 + i] = static_cast<char>(certificate.size() >> (8 * i));
  }
  ASSERT_EQ(Get32(bytes, dir), at);
  testing_support::WriteHostText(HostExe(), bytes);

  Start();
  WalkToFinish();
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(Read("C:\\Program Files\\Tabled\\app.txt"), "the real one");
}

} // namespace
