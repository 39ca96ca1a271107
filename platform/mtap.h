#pragma once
// The console's multitap library, on the host. A multitap on port 0 puts pads 3-5 on
// that port's slots 1-3. There is no device to detect: the program says whether one is
// plugged in (rova and rova-bench do so for --multitap) before the pads start up.

// Plugs the multitap into port 0 (nonzero) or takes it out (0). Takes effect for the
// next mtapGetConnection; pads already open on slots 1-3 disconnect when it goes.
void mtap_connect(int connected);

// Library set-up: closes both ports; 1.
int mtapInit();
// Opens the multitap driver on `port` (0 or 1); 1 on success, 0 for another port.
int mtapPortOpen(int port);
// 1 when `port` is open and a multitap sits on it, else 0.
int mtapGetConnection(int port);
// Closes `port`; 1 on success, 0 for another port.
int mtapPortClose(int port);
