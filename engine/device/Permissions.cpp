/*
 * Keeps a permission state per name in memory and answers requests with a delay. A request is
 * queued with the number of the frame it was made in; BeginFrame settles it in a later frame,
 * updating the stored state first and running the callback after. Names without a stored state
 * share one default, and looking them up adds no entry.
 */
#include "engine/device/Permissions.h"

#include "engine/core/Guard.h"

namespace engine {

const char* PermissionStateName(PermissionState s)
{
    switch (s) {
    case PermissionState::Granted: return "Granted";
    case PermissionState::Denied: return "Denied";
    }
    return "?";
}

const char* PermissionAnswerName(PermissionAnswer a)
{
    switch (a) {
    case PermissionAnswer::Grant: return "Grant";
    case PermissionAnswer::Deny: return "Deny";
    case PermissionAnswer::None: return "None";
    }
    return "?";
}

Permissions::Permissions(PermissionState initial, PermissionAnswer answer)
    : initial_(initial)
    , answer_(answer)
{
}

Permissions::~Permissions() = default;

bool Permissions::HasUserAuthorizedPermission(const std::string& permission) const
{
    auto it = states_.find(permission);
    return (it == states_.end() ? initial_ : it->second) == PermissionState::Granted;
}

void Permissions::RequestUserPermission(const std::string& permission, Callback done)
{
    ++requestCounts_[permission];
    pending_.push_back({ permission, std::move(done), frame_ });
}

void Permissions::SetState(const std::string& permission, PermissionState state) { states_[permission] = state; }

std::size_t Permissions::RequestCount(const std::string& permission) const
{
    auto it = requestCounts_.find(permission);
    return it == requestCounts_.end() ? 0 : it->second;
}

void Permissions::BeginFrame(std::uint64_t frame)
{
    // Set before the callbacks run, so a request made inside a callback carries this frame's
    // number and waits for a later one.
    frame_ = frame;
    if (answer_ == PermissionAnswer::None || pending_.empty())
        return;
    std::vector<Request> due;
    std::vector<Request> later;
    // A request made in frame 5 is held back by BeginFrame(5) and answered by BeginFrame(6). The
    // due ones leave pending_ before the callbacks start, so a callback may queue more without
    // disturbing the loop below.
    for (auto& r : pending_)
        (r.frame < frame ? due : later).push_back(std::move(r));
    pending_ = std::move(later);
    for (auto& r : due) {
        // A granted permission stays granted whatever the dialog would say.
        if (!HasUserAuthorizedPermission(r.permission))
            SetState(r.permission, answer_ == PermissionAnswer::Grant ? PermissionState::Granted : PermissionState::Denied);
        // Read back from the state, not from answer_: an already granted permission reports
        // Granted even when the answer is Deny.
        PermissionState result = HasUserAuthorizedPermission(r.permission) ? PermissionState::Granted : PermissionState::Denied;
        if (r.done)
            RunGuarded(nullptr, [&] { r.done(r.permission, result); });
    }
}

}
