/* SPDX-License-Identifier: Apache-2.0 */
/* A small positioning engine's use of libgnsensors, in C99:
 *   1. capture: load the library with dlopen, start capture, drain every data set once a second, stop;
 *   2. time: one GPS week and second shown as UTC, BDS, Galileo and GLONASS time;
 *   3. position: a least-squares fix with DOP from a built-in satellite geometry.
 * The toolbox functions are linked directly; the capture functions are found by name, as the engine finds
 * them. Exits 0 on success, 1 when the library cannot be loaded or a step fails, 2 on a bad argument.
 *
 * How the loader finds the library: dlopen("libgnsensors.so.1") searches LD_LIBRARY_PATH, then this
 * program's RUNPATH, then the system's directories. Either run with LD_LIBRARY_PATH=<prefix>/lib, or link
 * with -Wl,-rpath,<prefix>/lib (CMake's install tree does that for the demo with $ORIGIN/../lib). */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "gnsensors/estimation.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_time.h"
#include "gnsensors/sensor_capture.h"
#include "gnsensors/version.h"

/* ---- 1. Capture through dlopen ---- */

typedef int32_t (*ControlFn)(void);
typedef int32_t (*AccDrainFn)(AccSensorDataSet *);
typedef int32_t (*GyroDrainFn)(GyroSensorDataSet *);
typedef int32_t (*UnGyroDrainFn)(UnGyroSensorDataSet *);
typedef int32_t (*MagDrainFn)(MagSensorDataSet *);
typedef int32_t (*BaroDrainFn)(BaroSensorDataSet *);
typedef int32_t (*StepDrainFn)(StepSensorDataSet *);

typedef struct {
    ControlFn start;
    ControlFn stop;
    AccDrainFn acc;
    GyroDrainFn gyro;
    UnGyroDrainFn unGyro;
    MagDrainFn mag;
    BaroDrainFn baro;
    StepDrainFn step;
} CaptureApi;

/* ISO C has no conversion from an object pointer (what dlsym returns) to a function pointer; POSIX
 * guarantees that the bytes of the one are the other, so copy them. */
static int Resolve(void *library, const char *name, void *fnOut, size_t fnSize)
{
    void *sym;
    (void)dlerror();
    sym = dlsym(library, name);
    if (sym == NULL || fnSize != sizeof sym) {
        const char *why = dlerror();
        fprintf(stderr, "mini-engine: %s not found: %s\n", name, why != NULL ? why : "no such symbol");
        return 0;
    }
    memcpy(fnOut, &sym, sizeof sym);
    return 1;
}

#define RESOLVE(library, name, field) Resolve((library), (name), &(field), sizeof(field))

static void SleepSeconds(time_t seconds)
{
    struct timespec left;
    left.tv_sec = seconds;
    left.tv_nsec = 0;
    while (nanosleep(&left, &left) != 0) {
        /* interrupted: sleep what is left */
    }
}

static int RunCapture(int seconds)
{
    static AccSensorDataSet acc; /* the sets are kilobytes each: keep them off the stack */
    static GyroSensorDataSet gyro;
    static UnGyroSensorDataSet unGyro;
    static MagSensorDataSet mag;
    static BaroSensorDataSet baro;
    static StepSensorDataSet step;
    CaptureApi api;
    int t;
    void *library = dlopen("libgnsensors.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "mini-engine: cannot load libgnsensors.so.1: %s\n", dlerror());
        return 0;
    }
    if (!RESOLVE(library, "GnStartSensor", api.start) || !RESOLVE(library, "GnStopSensor", api.stop) ||
        !RESOLVE(library, "GnGetAccSensorDataSet", api.acc) || !RESOLVE(library, "GnGetGyroSensorDataSet", api.gyro) ||
        !RESOLVE(library, "GnGetUnGyroSensorDataSet", api.unGyro) ||
        !RESOLVE(library, "GnGetMagSensorDataSet", api.mag) || !RESOLVE(library, "GnGetBaroSensorDataSet", api.baro) ||
        !RESOLVE(library, "GnGetStepSensorDataSet", api.step)) {
        dlclose(library);
        return 0;
    }

    (void)api.start(); /* always 1: platform failures are logged, and the sets then stay empty */
    printf("capture: %d s, one drain a second (acc gyro ungyro mag baro records, step count)\n", seconds);
    for (t = 1; t <= seconds; ++t) {
        SleepSeconds(1);
        /* A drain returns 1 when it copied the set (and emptied it), 0 when it refused: show 0 records then. */
        printf("  t=%d s: %3u %3u %3u %3u %3u, steps %lld\n", t,
               api.acc(&acc) == GNSENSORS_CAPTURE_OK ? acc.count : 0u,
               api.gyro(&gyro) == GNSENSORS_CAPTURE_OK ? gyro.count : 0u,
               api.unGyro(&unGyro) == GNSENSORS_CAPTURE_OK ? unGyro.count : 0u,
               api.mag(&mag) == GNSENSORS_CAPTURE_OK ? mag.count : 0u,
               api.baro(&baro) == GNSENSORS_CAPTURE_OK ? baro.count : 0u,
               api.step(&step) == GNSENSORS_CAPTURE_OK ? (long long)step.value : 0LL);
    }
    if (api.stop() != GNSENSORS_CAPTURE_OK) {
        fprintf(stderr, "mini-engine: capture was not on at stop\n");
        dlclose(library);
        return 0;
    }
    dlclose(library);
    return 1;
}

/* ---- 2. One GPS time in the other scales ---- */

static const double kGpsMinusUtcSeconds = 18.0; /* leap seconds since 1 January 2017 */

static void PrintEpoch(const char *scale, const Epoch *e)
{
    printf("  %-8s %04d-%02d-%02d %02u:%02u:%06.3f\n", scale, (int)e->year, (int)e->month, (int)e->day,
           (unsigned)e->hour, (unsigned)e->minute, e->second);
}

static int RunTime(int32_t fullWeek, double secondOfWeek)
{
    GpsTime gps, utcAsGps, bds;
    Epoch gpsCalendar, utc;
    GalTime gal;
    GloTime glo;

    memset(&bds, 0, sizeof bds); /* the conversion leaves rollover and reserved as they were */
    SetGpsTimeByWksec(fullWeek, &gps, secondOfWeek);
    printf("time: GPS week %d, second %.3f\n", (int)fullWeek, secondOfWeek);
    GpsTime2Epoch(&gps, &gpsCalendar);
    /* UTC is GPS time less the leap seconds: shift a copy, then take its calendar form. */
    utcAsGps = gps;
    AdjustTimeBySecTemp(&utcAsGps, -kGpsMinusUtcSeconds);
    GpsTime2Epoch(&utcAsGps, &utc);
    GpsTime2Bd2Time(&gps, &bds);
    GpsTime2GalTime(&gps, &gal);
    Utc2GloTime(&utc, &glo);
    if (gpsCalendar.valid != 1 || utc.valid != 1 || bds.valid != 1 || gal.valid != 1 || glo.valid != 1) {
        fprintf(stderr, "mini-engine: a time conversion refused its input\n");
        return 0;
    }
    PrintEpoch("GPS", &gpsCalendar);
    PrintEpoch("UTC", &utc);
    printf("  %-8s week %d, second %.3f\n", "BDS", (int)bds.week, bds.sec);
    printf("  %-8s week %d, second %.3f\n", "Galileo", (int)gal.week, gal.sec);
    printf("  %-8s four-year interval %d, day %d, second of day %.3f\n", "GLONASS", (int)glo.fourYearNum,
           (int)glo.dayNum, glo.tod);
    return 1;
}

/* ---- 3. A least-squares fix ---- */

enum { kSats = 6, kParams = 4 }; /* x, y, z (m) and the receiver clock bias (m) */

static double Distance(const double *a, const double *b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

static int RunFix(void)
{
    static const double kPi = 3.14159265358979323846;
    /* Satellite positions (ECEF, m), spread over the sky of a receiver in western Europe. */
    static const double kSat[kSats][3] = {
        {15600000.0, 7540000.0, 20140000.0}, {18760000.0, 2750000.0, 18610000.0},
        {17610000.0, 14630000.0, 13480000.0}, {19170000.0, 610000.0, 18390000.0},
        {26560000.0, -1200000.0, 3500000.0},  {8000000.0, -15000000.0, 20000000.0},
    };
    const double kClockBiasM = 3500.0; /* about 11.7 us of receiver clock error */
    Coord3 truthLla, truth, estimate, lla;
    double rho[kSats], a[kParams * kSats], h[kSats * kParams], y[kSats], dx[kParams], q[kParams * kParams];
    double x[kParams] = {0.0, 0.0, 0.0, 0.0};
    double gdop2, error;
    int iter, i, j;

    truthLla.v[0] = 48.8566 * kPi / 180.0;
    truthLla.v[1] = 2.3522 * kPi / 180.0;
    truthLla.v[2] = 80.0;
    Lla2Ecef(&truthLla, &truth);
    for (i = 0; i < kSats; ++i) {
        rho[i] = Distance(kSat[i], truth.v) + kClockBiasM; /* noise-free pseudoranges */
    }

    /* Gauss-Newton from the centre of the Earth: linearise, solve for the correction, repeat. */
    for (iter = 1; iter <= 10; ++iter) {
        double step;
        int32_t status;
        for (i = 0; i < kSats; ++i) {
            const double range = Distance(kSat[i], x);
            /* Lsq takes H^T, n x m column-major: measurement i's four derivatives are contiguous. */
            for (j = 0; j < 3; ++j) {
                a[i * kParams + j] = (x[j] - kSat[i][j]) / range;
            }
            a[i * kParams + 3] = 1.0;
            y[i] = rho[i] - (range + x[3]);
        }
        status = Lsq(a, y, kParams, kSats, dx, q);
        if (status != GNSENSORS_ESTIMATION_OK) {
            fprintf(stderr, "mini-engine: Lsq returned %d\n", (int)status);
            return 0;
        }
        for (j = 0; j < kParams; ++j) {
            x[j] += dx[j];
        }
        step = sqrt(dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2]);
        if (step < 1e-6) {
            break;
        }
    }

    /* The same geometry as m rows of n doubles (row stride 4) gives the DOP figure: GDOP squared. */
    memcpy(h, a, sizeof h);
    gdop2 = SolveDop(kParams, h, kParams, kSats);
    if (gdop2 < 0.0) {
        fprintf(stderr, "mini-engine: SolveDop returned %.1f\n", gdop2);
        return 0;
    }
    estimate.v[0] = x[0];
    estimate.v[1] = x[1];
    estimate.v[2] = x[2];
    estimate.valid = 1;
    Ecef2Lla(&estimate, &lla);
    error = Distance(estimate.v, truth.v);
    printf("fix: %d satellites, %d iterations\n", kSats, iter);
    printf("  latitude %.7f deg, longitude %.7f deg, height %.3f m, clock bias %.3f m\n", lla.v[0] * 180.0 / kPi,
           lla.v[1] * 180.0 / kPi, lla.v[2], x[3]);
    printf("  GDOP %.2f, PDOP %.2f, TDOP %.2f\n", sqrt(gdop2), sqrt(q[0] + q[5] + q[10]), sqrt(q[15]));
    printf("  distance from the true position: %.1e m\n", error);
    if (lla.valid != 1 || !(error < 1e-3) || fabs(x[3] - kClockBiasM) >= 1e-3) {
        fprintf(stderr, "mini-engine: the fix missed the true position by more than a millimetre\n");
        return 0;
    }
    return 1;
}

int main(int argc, char **argv)
{
    int seconds = 3;
    if (argc > 2 || (argc == 2 && (sscanf(argv[1], "%d", &seconds) != 1 || seconds < 1 || seconds > 60))) {
        fprintf(stderr, "usage: mini-engine [SECONDS]   (capture for 1 to 60 seconds, default 3)\n");
        return 2;
    }
    printf("libgnsensors %s\n", GNSENSORS_VERSION_STRING);
    if (!RunCapture(seconds) || !RunTime(2345, 345600.5) || !RunFix()) {
        return 1;
    }
    return 0;
}
