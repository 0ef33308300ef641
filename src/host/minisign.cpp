/*
 * Parses minisign keys and signatures and checks them with libsodium. Text in either form goes
 * through file_text and lines_of, and its base64 lines are decoded and checked for exact length
 * before any bytes are taken from them. Both verifying functions start with signature_parts, which
 * initialises libsodium, and end with checked_trusted_comment, so a comment is returned only after
 * its global signature verifies. verify_minisign checks the data's own signature in between.
 */
#include "minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "rend/core/ascii.h"

namespace host {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::string_view kBadKey = "The update public key is not a minisign public key";
constexpr std::string_view kBadSignature = "The update signature is not a minisign signature";

// The static runs sodium_init once, even with concurrent first calls. It returns 1 when the
// library was already initialised, hence the test for >= 0.
bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": the final
// newline adds no empty line, while blank lines in the middle are kept.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && rend::is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && rend::is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// The text of a minisign file given as such or in base64.
std::string file_text(std::string_view given) {
  given = trim(given);
  if (given.starts_with(kUntrusted)) return std::string(given);
  // A bare key line is valid base64 too, so decoding alone does not tell the forms apart; the
  // decoded text must also start with the comment prefix. Otherwise the input is returned as it
  // came.
  if (auto decoded = decode_base64(given); decoded && decoded->starts_with(kUntrusted)) {
    return *decoded;
  }
  return std::string(given);
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  text = trim(text);
  // Base64 turns four characters into at most three bytes, so a buffer as long as the text is
  // large enough; it is cut to the decoded length afterwards.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  // With no end pointer passed, libsodium fails on characters left over after the base64, so a
  // partly valid text is refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return fail("not base64");
  }
  out.resize(length);
  return out;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  // Owns the characters that `lines` and `key_line` view, so it has to stay alive until the key is
  // decoded.
  std::string whole = file_text(text);
  auto lines = lines_of(whole);
  std::string_view key_line = lines.empty() ? std::string_view() : lines.front();
  if (lines.size() >= 2 && lines.front().starts_with(kUntrusted)) key_line = lines[1];
  auto decoded = decode_base64(key_line);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key; the copies below rely on this size.
  if (!decoded || decoded->size() != 42 || decoded->compare(0, 2, "Ed") != 0) {
    return fail(std::string(kBadKey));
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), decoded->data() + 2, 8);
  std::memcpy(key.key.data(), decoded->data() + 10, 32);
  return key;
}

namespace {

// The parts of a signature file made with `key`.
struct SignatureParts {
  std::string algorithm;  // "Ed" (the file signed) or "ED" (its BLAKE2b-512 hash signed)
  std::string signature;  // 64 bytes over the file or its hash
  std::string global;     // 64 bytes over `signature` and `trusted`
  std::string trusted;
};

Result<SignatureParts> signature_parts(std::string_view text, const MinisignPublicKey& key) {
  if (!ensure_sodium()) return fail("The signature library could not start");
  std::string whole = file_text(text);
  auto lines = lines_of(whole);
  // Lines past the fourth are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail(std::string(kBadSignature));
  }
  auto sig = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) {
    return fail(std::string(kBadSignature));
  }
  std::string algorithm = sig->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail(std::string(kBadSignature));
  // The id gives a clearer message for a wrong key; acceptance still depends on the signature
  // checks that follow.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) {
    return fail("The update was signed with another key than the one this build trusts");
  }
  // The global signature covers the comment without its prefix, so "trusted comment: v1" is kept
  // as "v1".
  return SignatureParts{std::move(algorithm), sig->substr(10), std::move(*global),
                        std::string(lines[2].substr(kTrusted.size()))};
}

// `signature` must hold 64 bytes: libsodium is given no length for it. signature_parts ensures
// this for both signatures.
bool signed_by(std::string_view signature, std::string_view message, const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data()) == 0;
}

Result<std::string> checked_trusted_comment(SignatureParts parts, const MinisignPublicKey& key) {
  // The signed message is the 64 raw signature bytes followed directly by the comment, which ties
  // the comment to this one signature.
  if (!signed_by(parts.global, parts.signature + parts.trusted, key)) {
    return fail("The signature of the update does not verify: its trusted comment was changed");
  }
  return std::move(parts.trusted);
}

}  // namespace

Result<std::string> verify_minisign(std::string_view data, std::string_view signature,
                                    const MinisignPublicKey& key) {
  auto parts = signature_parts(signature, key);
  if (!parts) return std::unexpected(parts.error());
  // Declared outside the branch because `message` may view it until the signature is checked. Its
  // size, the maximum of 64 bytes, selects BLAKE2b-512.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  std::string_view message = data;
  if (parts->algorithm == "ED") {
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    message = std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size());
  }
  if (!signed_by(parts->signature, message, key)) {
    return fail("The signature of the update does not verify: the file is not the signed one");
  }
  return checked_trusted_comment(std::move(*parts), key);
}

Result<std::string> verified_trusted_comment(std::string_view signature,
                                             const MinisignPublicKey& key) {
  // The file signature serves here only as input to the global check, so success says nothing
  // about a file's bytes; that takes verify_minisign.
  auto parts = signature_parts(signature, key);
  if (!parts) return std::unexpected(parts.error());
  return checked_trusted_comment(std::move(*parts), key);
}

}  // namespace host
