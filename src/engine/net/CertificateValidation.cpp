/*
 * Holds the process-wide certificate callback and applies it to each certificate passed to Decide.
 * A mutex guards the callback, while an atomic generation counter can be read without that lock
 * and rises with every SetCallback, so a connection can tell that its earlier check is out of
 * date.
 */
#include "engine/net/CertificateValidation.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "engine/core/Log.h"

namespace kestrel {

namespace {

struct ValidationState {
    std::mutex mutex;
    CertificateValidation::Callback callback;
    std::atomic<uint64_t> generation{1};
};

ValidationState& State() {
    static ValidationState* state = new ValidationState();  // used by connections until process exit
    return *state;
}

}  // namespace

std::string ToString(SslPolicyErrors errors) {
    if (errors == SslPolicyErrors::None) return "None";
    std::string out;
    auto add = [&](SslPolicyErrors flag, const char* name) {
        if (!HasFlag(errors, flag)) return;
        if (!out.empty()) out += ", ";
        out += name;
    };
    // Flags are joined in this fixed order, so a value of 6 gives "RemoteCertificateNameMismatch,
    // RemoteCertificateChainErrors".
    add(SslPolicyErrors::RemoteCertificateNotAvailable, "RemoteCertificateNotAvailable");
    add(SslPolicyErrors::RemoteCertificateNameMismatch, "RemoteCertificateNameMismatch");
    add(SslPolicyErrors::RemoteCertificateChainErrors, "RemoteCertificateChainErrors");
    return out;
}

void CertificateValidation::SetCallback(Callback callback) {
    auto& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.callback = std::move(callback);
    }
    // Bumped after the new callback is stored, so whoever sees the new generation can't be judged
    // by the replaced callback.
    BumpGeneration();
}

bool CertificateValidation::HasCallback() {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<bool>(s.callback);
}

bool CertificateValidation::Decide(const CertificateInfo& certificate, SslPolicyErrors errors) {
    Callback callback;
    {
        auto& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Calling a copy outside the lock lets the callback use SetCallback or HasCallback without
        // deadlock, and keeps it alive if another thread replaces it.
        callback = s.callback;
    }
    if (!callback) return errors == SslPolicyErrors::None;
    try {
        return callback(certificate, errors);
    } catch (const std::exception& e) {
        Debug::LogError(std::string("Certificate validation callback failed; certificate rejected: ") +
                        e.what());
    } catch (...) {
        Debug::LogError("Certificate validation callback failed; certificate rejected");
    }
    // Reached only after the callback threw.
    return false;
}

uint64_t CertificateValidation::generation() {
    return State().generation.load();
}

void CertificateValidation::BumpGeneration() {
    State().generation.fetch_add(1);
}

}  // namespace kestrel
