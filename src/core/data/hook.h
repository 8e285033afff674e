#pragma once
// An event of the client dataset with one handler. Handlers answer (retry or
// abort) or throw into the operation that raised the event, so these are plain
// calls rather than Qt signals. connect() returns the handler's connection:
// whoever installs a handler keeps the connection as long as the objects the
// handler uses, and its end removes the handler. An event whose handler is gone
// does nothing; a connection may outlive its dataset.

#include <functional>
#include <memory>
#include <utility>

namespace qor {

namespace detail {
struct HookSlot {
    virtual ~HookSlot() = default;
    virtual void drop() = 0;
};
} // namespace detail

class HookConnection {
public:
    HookConnection() = default;
    explicit HookConnection(std::shared_ptr<detail::HookSlot> slot) : slot_(std::move(slot)) {}
    HookConnection(HookConnection &&other) noexcept = default;
    HookConnection &operator=(HookConnection &&other) noexcept
    {
        if (this != &other) {
            disconnect();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    HookConnection(const HookConnection &) = delete;
    HookConnection &operator=(const HookConnection &) = delete;
    ~HookConnection() { disconnect(); }

    void disconnect()
    {
        if (auto slot = std::exchange(slot_, nullptr))
            slot->drop();
    }

private:
    std::shared_ptr<detail::HookSlot> slot_;
};

template <typename Signature> class Hook;

template <typename R, typename... Args> class Hook<R(Args...)> {
public:
    using Handler = std::function<R(Args...)>;

    Hook() = default;
    Hook(const Hook &) = delete;
    Hook &operator=(const Hook &) = delete;

    // Installs the handler in place of the one before (whose connection then
    // holds nothing).
    [[nodiscard]] HookConnection connect(Handler handler)
    {
        auto slot = std::make_shared<Slot>();
        slot->handler = std::move(handler);
        slot_ = slot;
        return HookConnection(std::move(slot));
    }

    explicit operator bool() const { return slot_ && slot_->handler; }

    // Calls the handler; only when there is one (check with operator bool).
    // The handler runs from a copy, so it may end its own connection.
    R operator()(Args... args) const
    {
        const Handler handler = slot_->handler;
        return handler(std::forward<Args>(args)...);
    }

    // Calls the handler when there is one.
    void notify(Args... args) const
    {
        if (*this)
            (*this)(std::forward<Args>(args)...);
    }

private:
    struct Slot final : detail::HookSlot {
        Handler handler;
        void drop() override { handler = nullptr; }
    };
    std::shared_ptr<Slot> slot_;
};

} // namespace qor
