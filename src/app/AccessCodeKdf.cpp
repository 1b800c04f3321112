/*
 * Derives keys by calling OpenSSL's PKCS5_PBKDF2_HMAC after checking that every size fits its int
 * parameters.
 */
#include "app/AccessCodeKdf.h"

#include <openssl/evp.h>

#include <climits>
#include <stdexcept>

namespace accesscode {

std::vector<std::uint8_t> Pbkdf2HmacSha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                           std::uint32_t iterations, std::size_t length) {
  if (iterations == 0 || length == 0) {
    throw std::invalid_argument("PBKDF2 needs at least one iteration and one byte of output");
  }
  // OpenSSL takes these sizes as int, so each must fit for the casts below to keep its value.
  if (iterations > INT_MAX || length > INT_MAX || password.size() > INT_MAX || salt.size() > INT_MAX) {
    throw std::invalid_argument("PBKDF2 input too large");
  }
  std::vector<std::uint8_t> derived(length);
  // OpenSSL wants a non-null pointer even for an empty password or salt.
  static const unsigned char kNothing = 0;
  const char* passwordBytes =
      password.empty() ? reinterpret_cast<const char*>(&kNothing) : reinterpret_cast<const char*>(password.data());
  const unsigned char* saltBytes = salt.empty() ? &kNothing : salt.data();
  // PKCS5_PBKDF2_HMAC returns 1 on success; any other result throws and no key is returned.
  if (PKCS5_PBKDF2_HMAC(passwordBytes, static_cast<int>(password.size()), saltBytes, static_cast<int>(salt.size()),
                        static_cast<int>(iterations), EVP_sha256(), static_cast<int>(length), derived.data()) != 1) {
    throw std::runtime_error("PBKDF2-HMAC-SHA256 failed");
  }
  return derived;
}

}  // namespace accesscode
