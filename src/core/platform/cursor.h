#pragma once
// The wait cursor of long operations; restored in every case by the guard.

namespace qor {

class Cursor {
public:
    virtual ~Cursor() = default;
    virtual void busy() = 0;      // show the wait cursor (nests)
    virtual void restore() = 0;   // undo one busy()
};

// Shows the wait cursor for the lifetime of the guard, also when an exception leaves the scope.
class BusyCursor {
public:
    explicit BusyCursor(Cursor *c) : c_(c)
    {
        if (c_)
            c_->busy();
    }
    ~BusyCursor()
    {
        if (c_)
            c_->restore();
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    Cursor *c_;
};

} // namespace qor
