// The embedded pages: exact lookup with the request fall-backs, decompression, content types,
// and the table the build compiled in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "shell/assets/asset_provider.h"
#include "shell/assets/page_request.h"
#include "shell/fakes.h"

namespace tabulon::shell::assets {
namespace {

// Serves small Brotli-compressed pages from a table built in memory, and checks how serve_page
// picks a key, how fetch unpacks it and which content type it gets. The constructor compresses the
// given texts, sorts the entries by key and hands them to a BrotliAssetTable. Most tests share one
// such set through pages(). The last one examines the table compiled into the program instead.
class Fixture {
 public:
  Fixture(std::initializer_list<std::pair<std::string, std::string>> files) {
    for (const auto& [key, text] : files) {
      keys_.push_back(key);
      streams_.push_back(test::brotli(text));
    }
    std::vector<EmbeddedAsset> entries;
    // Entries are made only once both vectors are complete, so no later push_back can move the
    // keys and streams they are made from.
    for (std::size_t i = 0; i < keys_.size(); ++i) entries.push_back({keys_[i], streams_[i]});
    // The callers list their pages in any order, while the table is given its entries in ascending
    // key order, as the compiled-in one is.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    table_ = std::make_unique<BrotliAssetTable>(std::move(entries));
  }
  const AssetProvider& table() const { return *table_; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> streams_;
  // Declared last and so destroyed first, while the keys and streams still exist.
  std::unique_ptr<BrotliAssetTable> table_;
};

const Fixture& pages() {
  // Built on first use and then shared; the tests only read from it.
  static const Fixture fixture{{"/index.html", "<main>"},
                               {"/splashscreen.html", "<splash>"},
                               {"/assets/client-Di6Cfj6F.js", "export {}"},
                               {"/docs/index.html", "<docs>"}};
  return fixture;
}

struct RequestCase {
  // Becomes part of the test's name, where GoogleTest allows only letters, digits and underscores.
  const char* name;
  const char* path;
  const char* served_key;
};

class PageRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(PageRequest, IsAnsweredByTheFirstFallBackThatExists) {
  auto served = serve_page(pages().table(), GetParam().path);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->key, GetParam().served_key);
}

INSTANTIATE_TEST_SUITE_P(
    FallBacks, PageRequest,
    ::testing::Values(RequestCase{"root", "/", "/index.html"}, RequestCase{"empty", "", "/index.html"},
                      RequestCase{"exact", "/assets/client-Di6Cfj6F.js", "/assets/client-Di6Cfj6F.js"},
                      RequestCase{"html_extension", "/splashscreen", "/splashscreen.html"},
                      RequestCase{"folder_index", "/docs", "/docs/index.html"},
                      RequestCase{"unknown_script_gets_the_main_page", "/assets/missing.js", "/index.html"},
                      RequestCase{"keys_are_case_sensitive", "/Index.html", "/index.html"},
                      RequestCase{"case_differs_in_fallback", "/Splashscreen", "/index.html"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageRequestMisses, WithoutAMainPageAllFourMiss) {
  const Fixture only_splash{{"/splashscreen.html", "<splash>"}};
  EXPECT_FALSE(serve_page(only_splash.table(), "/anything").has_value());
}

TEST(AssetTable, EachFetchDecompressesIntoItsOwnBuffer) {
  auto first = pages().table().fetch("/splashscreen.html");
  auto second = pages().table().fetch("/splashscreen.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(std::string(first->begin(), first->end()), "<splash>");
  EXPECT_EQ(*first, *second);
  // Equal contents at different addresses: a caller may keep or change its buffer without touching
  // another's.
  EXPECT_NE(first->data(), second->data());
  // The table itself matches exact keys only; the fall-backs belong to serve_page.
  EXPECT_FALSE(pages().table().fetch("/splashscreen").has_value());
}

TEST(AssetTable, ABrokenOrTruncatedStreamGivesNothing) {
  std::string big(20000, 'a');
  // 7919 leaves 15 when divided by 26, so the letters step by 15 (a, p, e, ...) and go through the
  // whole alphabet before repeating.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7919) % 26);
  const std::vector<std::uint8_t> stream = test::brotli(big);
  auto whole = brotli_decompress(stream);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(std::string(whole->begin(), whole->end()), big);

  // Half a stream must give nothing at all, not the part that could be unpacked.
  const std::vector<std::uint8_t> truncated(stream.begin(), stream.begin() + stream.size() / 2);
  EXPECT_FALSE(brotli_decompress(truncated).has_value());
  const std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(brotli_decompress(garbage).has_value());
}

TEST(ContentType, ByExtensionThenBySignature) {
  // Empty content shows that a known extension is enough and the bytes are not needed.
  const std::vector<std::uint8_t> none;
  EXPECT_EQ(content_type_for("/index.html", none), "text/html");
  EXPECT_EQ(content_type_for("/assets/main-z--pNEC1.js", none), "text/javascript");
  EXPECT_EQ(content_type_for("/assets/client-DdwSV4-y.css", none), "text/css");
  EXPECT_EQ(content_type_for("/vite.svg", none), "image/svg+xml");
  EXPECT_EQ(content_type_for("/inter/Inter-Bold.woff2", none), "font/woff2");
  // The explicit length of 16 is required: the text holds zero bytes, and without it the string
  // would end after the first five characters.
  const std::string webp("RIFF\x10\0\0\0WEBPVP8 ", 16);
  EXPECT_EQ(content_type_for("/banner", std::vector<std::uint8_t>(webp.begin(), webp.end())), "image/webp");
  EXPECT_EQ(content_type_for("/blob", std::vector<std::uint8_t>{1, 2, 3}), "application/octet-stream");
}

TEST(ContentSecurityPolicy, AllowsOnlyTheProgramAndTheLocalCameraStream) {
  const std::string policy(kContentSecurityPolicy);
  EXPECT_NE(policy.find("default-src 'self'"), std::string::npos);
  // The semicolon directly after 'self' proves that no further script source follows.
  EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
  // The only address outside the program.
  EXPECT_EQ(policy.find("http"), policy.find("http://127.0.0.1:9000"));
  // Searching again one character past the first hit finds nothing, so that address is the only
  // text with http in it, which rules out https as well.
  EXPECT_EQ(policy.find("http", policy.find("http://127.0.0.1:9000") + 1), std::string::npos);
}

TEST(EmbeddedPages, HoldBothPagesSortedAndEveryEntryDecompresses) {
  const std::vector<EmbeddedAsset> table = embedded_assets();
  ASSERT_FALSE(table.empty());
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.key < b.key; }));
  // The provider gets its own copy of the list, so the loop below can still walk the original.
  const BrotliAssetTable provider(table);
  for (const EmbeddedAsset& entry : table) {
    EXPECT_EQ(entry.key.front(), '/');
    EXPECT_TRUE(provider.fetch(entry.key).has_value()) << entry.key;
  }
  EXPECT_EQ(provider.list().size(), table.size());
  auto splash = provider.fetch("/splashscreen.html");
  auto main = provider.fetch("/index.html");
  ASSERT_TRUE(splash && main);
  EXPECT_NE(std::string(splash->begin(), splash->end()).find("<html"), std::string::npos);
}

}  // namespace
}  // namespace tabulon::shell::assets
