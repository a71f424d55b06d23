// SPDX-License-Identifier: Apache-2.0
// Capture start and stop (GnStartSensor, GnStopSensor of gnsensors/sensor_capture.h) own the process-wide
// capture state: the capture flag, the store and the connection manager. This is the one way to put that
// state back, for tests that share one process.
#ifndef GNSENSORS_SENSOR_CAPTURE_CONTROL_H
#define GNSENSORS_SENSOR_CAPTURE_CONTROL_H

enum class CaptureReset {
    // Capture off, the store mutex created if there is none, all sets and drop counts empty, and the
    // manager singleton not connected, its sensors counted as off and none marked as offered. The
    // manager's event callback is kept, as the library keeps it.
    kKeepObjects,
    // The same, and then the store mutex and the manager's event callback are dropped, as before the first
    // start: the next start creates both again.
    kAsBeforeFirstStart,
};

// Resets the capture state as how says, serialised with starts and stops. Returns the store mutex that
// kAsBeforeFirstStart dropped (null for kKeepObjects): it is not destroyed, since a callback left registered
// with a service may still lock it, and the caller decides what becomes of it.
void *SensorCaptureReset(CaptureReset how);

#endif  // GNSENSORS_SENSOR_CAPTURE_CONTROL_H
