/*
 * Keeps the multitap state as plain flags. mtap_connect sets whether one is plugged into port 0,
 * and mtapPortOpen and mtapPortClose mark each port. mtapGetConnection answers 1 only for an open
 * port 0 with the multitap plugged.
 */
#include "platform/mtap.h"

namespace {

constexpr int MTAP_PORTS = 2;

// Only port 0 ever has a multitap: the system looks for none on port 1.
int mtap_plugged;
int mtap_port_open[MTAP_PORTS];

bool mtap_valid_port(int port) {
    return port >= 0 && port < MTAP_PORTS;
}

}  // namespace

void mtap_connect(int connected) {
    // Any nonzero value is stored as 1.
    mtap_plugged = connected != 0;
}

int mtapInit() {
    for (int& open : mtap_port_open) open = 0;
    return 1;
}

int mtapPortOpen(int port) {
    if (!mtap_valid_port(port)) return 0;
    mtap_port_open[port] = 1;
    return 1;
}

int mtapGetConnection(int port) {
    if (!mtap_valid_port(port) || !mtap_port_open[port]) return 0;
    return port == 0 && mtap_plugged ? 1 : 0;
}

int mtapPortClose(int port) {
    if (!mtap_valid_port(port)) return 0;
    mtap_port_open[port] = 0;
    return 1;
}
