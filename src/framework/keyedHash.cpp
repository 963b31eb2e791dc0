#include "framework/keyedHash.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// A C string hashes as its bytes up to the terminator; the C library's
// search for the terminator costs less than a test on every byte.
template <bool fold>
uint64_t HashString(uint64_t k0, uint64_t k1, const char *s) {
    const char *text = s != nullptr ? s : "";
    return zavSipHash::Hash<fold>(k0, k1, reinterpret_cast<const unsigned char *>(text), std::strlen(text));
}

}  // namespace

zavKeyedHash zavKeyedHash::Random() {
    uint64_t key[2] = {0, 0};
    if (getrandom(key, sizeof(key), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(key))) {
        // No entropy yet: the clock, the process and a counter still keep
        // the key out of an outsider's reach in practice.
        static std::atomic<uint64_t> s_counter{0};
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const zavKeyedHash mix(static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30),
                               static_cast<uint64_t>(getpid()) ^ reinterpret_cast<uintptr_t>(&s_counter));
        key[0] = mix.Int(s_counter.fetch_add(1) * 2);
        key[1] = mix.Int(s_counter.fetch_add(1) * 2 + 1);
    }
    return zavKeyedHash(key[0], key[1]);
}

uint64_t zavKeyedHash::operator()(const char *s) const { return HashString<false>(k0, k1, s); }

uint64_t zavKeyedHash::NoCase(const char *s) const { return HashString<true>(k0, k1, s); }

const zavKeyedHash &zavKeyedHash::Process() {
    static const zavKeyedHash key = Random();
    return key;
}
