#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

enum class PermissionState { Granted, Denied };
// How the user answers a request; None leaves it unanswered.
enum class PermissionAnswer { Grant, Deny, None };

const char* PermissionStateName(PermissionState);
const char* PermissionAnswerName(PermissionAnswer);

// Runtime permissions ("android.permission.CAMERA"). A request is answered on
// a later frame, as a system dialog would be: the state changes and the
// callback runs at the start of the next frame. On the desktop every
// permission is granted; tests configure the state and the answer.
class Permissions {
public:
    using Callback = std::function<void(const std::string& permission, PermissionState result)>;

    explicit Permissions(PermissionState initial = PermissionState::Granted,
        PermissionAnswer answer = PermissionAnswer::Grant);
    virtual ~Permissions();

    virtual bool HasUserAuthorizedPermission(const std::string& permission) const;
    virtual void RequestUserPermission(const std::string& permission, Callback done = {});

    // The user changing a permission outside the application (system settings).
    void SetState(const std::string& permission, PermissionState state);
    // The state of every permission not set explicitly.
    void SetDefaultState(PermissionState state) { initial_ = state; }
    void SetAnswer(PermissionAnswer answer) { answer_ = answer; }
    PermissionAnswer Answer() const { return answer_; }

    std::size_t RequestCount(const std::string& permission) const;
    std::size_t PendingRequestCount() const { return pending_.size(); }

    // Engine: start of each frame; answers the requests of earlier frames.
    void BeginFrame(std::uint64_t frame);

private:
    struct Request {
        std::string permission;
        Callback done;
        std::uint64_t frame;
    };

    PermissionState initial_;
    PermissionAnswer answer_;
    std::map<std::string, PermissionState> states_;
    std::map<std::string, std::size_t> requestCounts_;
    std::vector<Request> pending_;
    std::uint64_t frame_ { 0 };
};

}
