#pragma once
// The system timer's resolution, for the length of a run. The serial link waits out
// sub-millisecond rests (the 1.75 ms quiet time before a request); Windows ends a
// sleep at a timer tick, 15.6 ms apart unless a program asks for 1 ms, which would add
// about 15 ms to every exchange. One file per system (TimerResolution*.cpp).

class FineTimerResolution {
public:
    FineTimerResolution();  // asks for 1 ms where the system needs asking
    ~FineTimerResolution(); // gives it back
    FineTimerResolution(const FineTimerResolution&) = delete;
    FineTimerResolution& operator=(const FineTimerResolution&) = delete;

private:
    bool granted_ = false;
};
