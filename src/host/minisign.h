#pragma once
// Verifying minisign signatures (Ed25519, libsodium): the legacy "Ed" form signs the file itself,
// the prehashed "ED" form signs its BLAKE2b-512 hash; both carry a global signature over the
// signature and the trusted comment, which is checked too.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "result.h"

namespace host {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Accepts the key line ("RWQ…"), the text of a public-key file (comment line and key line), or
// that text in base64 (the form the packaged configuration holds).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Checks `data` against a signature file's text (or that text in base64) and gives the signed
// trusted comment.
Result<std::string> verify_minisign(std::string_view data, std::string_view signature,
                                    const MinisignPublicKey& key);

// Checks only the global signature, which covers the trusted comment, and gives that comment: what
// the signer vouches for about a file can be read before the file is at hand.
Result<std::string> verified_trusted_comment(std::string_view signature,
                                             const MinisignPublicKey& key);

// Standard base64 (with padding); surrounding white space ignored. Nothing on bad input.
Result<std::string> decode_base64(std::string_view text);

}  // namespace host
