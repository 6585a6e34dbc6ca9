// The virtual module's key store and cipher.
//
// Main keys and work keys sit in numbered slots (41 to 60). The cipher is AES (FIPS
// 197) in ECB mode, from OpenSSL's libcrypto: 16-byte blocks, keys of 16, 24 or 32
// bytes (AES-128, -192, -256), no padding (the host pads). A work key travels to the
// module encrypted under its main key and is decrypted into its slot, as key
// hierarchies of payment and ID terminals do. The same data and key always give the
// same bytes; another key gives others.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace fpsim {

class KeyStore {
public:
    using Bytes = std::vector<std::uint8_t>;

    static constexpr int kFirstSlot = 41;
    static constexpr int kLastSlot = 60;
    static constexpr int kMainKey = 0;  // key types as the host names them
    static constexpr int kWorkKey = 1;

    // False (nothing stored) for a slot out of range or a key that is no AES key.
    bool LoadMain(int slot, int algorithm, std::span<const std::uint8_t> key);
    // False also when the main key is missing or the work key does not decrypt to an AES key.
    bool LoadWork(int mainSlot, int type, int workSlot, std::span<const std::uint8_t> encryptedKey);
    bool Exists(int type, int slot) const;

    // Encrypts (or decrypts) whole blocks with a work key; nothing when the key is
    // missing or the data is not whole blocks.
    std::optional<Bytes> Apply(int workSlot, bool encrypt, std::span<const std::uint8_t> data) const;

private:
    struct MainKey {
        int algorithm = 0;
        Bytes key;
    };
    struct WorkKey {
        int mainSlot = 0;
        int type = 0;
        Bytes key;
    };
    std::map<int, MainKey> main_;
    std::map<int, WorkKey> work_;
};

// AES-ECB of whole 16-byte blocks with a 16, 24 or 32-byte key; nothing otherwise.
std::optional<KeyStore::Bytes> AesEcb(std::span<const std::uint8_t> key, bool encrypt,
                                      std::span<const std::uint8_t> data);

}  // namespace fpsim
