/*
 * Keeps main and work keys in two maps by slot and runs AES with them. LoadWork decrypts a work
 * key under its main key once, at loading, so Apply needs only the work key and a later change of
 * the main key leaves it as it was. CipherFor doubles as the test of a valid key length.
 */
#include "module/key_store.h"

#include <openssl/evp.h>

#include <memory>

namespace fpsim {
namespace {

constexpr std::size_t kBlock = 16;

const EVP_CIPHER *CipherFor(std::size_t keyBytes) {
    switch (keyBytes) {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    case 32:
        return EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

bool SlotInRange(int slot) { return slot >= KeyStore::kFirstSlot && slot <= KeyStore::kLastSlot; }

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::optional<KeyStore::Bytes> AesEcb(std::span<const std::uint8_t> key, bool encrypt,
                                      std::span<const std::uint8_t> data) {
    const EVP_CIPHER *cipher = CipherFor(key.size());
    if (!cipher || data.size() % kBlock != 0) return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    KeyStore::Bytes out(data.size());
    int written = 0;
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        (!data.empty() &&
         EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1))
        return std::nullopt;
    return out;
}

bool KeyStore::LoadMain(int slot, int algorithm, std::span<const std::uint8_t> key) {
    if (!SlotInRange(slot) || !CipherFor(key.size())) return false;
    main_[slot] = {algorithm, Bytes(key.begin(), key.end())};
    return true;
}

bool KeyStore::LoadWork(int mainSlot, int type, int workSlot, std::span<const std::uint8_t> encryptedKey) {
    const auto mainKey = main_.find(mainSlot);
    if (!SlotInRange(workSlot) || mainKey == main_.end()) return false;
    auto key = AesEcb(mainKey->second.key, false, encryptedKey);
    // The decrypted length equals the encrypted one, which must be whole blocks, so 16 or 32 bytes
    // pass. Empty input and 48 bytes get through AesEcb and are refused here.
    if (!key || !CipherFor(key->size())) return false;
    work_[workSlot] = {mainSlot, type, std::move(*key)};
    return true;
}

bool KeyStore::Exists(int type, int slot) const {
    // A type that is neither of the two constants gives false.
    return type == kMainKey ? main_.count(slot) > 0 : type == kWorkKey && work_.count(slot) > 0;
}

std::optional<KeyStore::Bytes> KeyStore::Apply(int workSlot, bool encrypt, std::span<const std::uint8_t> data) const {
    const auto key = work_.find(workSlot);
    if (key == work_.end()) return std::nullopt;
    return AesEcb(key->second.key, encrypt, data);
}

}  // namespace fpsim
