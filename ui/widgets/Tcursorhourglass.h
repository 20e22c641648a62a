#pragma once

// Shows the hour-glass for its lifetime; the cursor shown before comes back however the scope ends.
class TCursorHourGlass
{
public:
    TCursorHourGlass();
    ~TCursorHourGlass();
    TCursorHourGlass(const TCursorHourGlass&) = delete;
    TCursorHourGlass& operator=(const TCursorHourGlass&) = delete;
};
