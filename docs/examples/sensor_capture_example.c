/* SPDX-License-Identifier: Apache-2.0 */
/* Sensor capture: start, drain, stop, and what each call returns. Linked directly here; an engine loads the
 * same functions with dlopen (see examples/mini_engine.c). */
#define _POSIX_C_SOURCE 200809L

#include <math.h>
#include <stdio.h>
#include <time.h>

#include "gnsensors/sensor_capture.h"

/* Walks through the capture calls in one fixed order and prints each return code, so that the
   output shows what a call gives before the start, while running and after the stop. The static
   sets are reused from call to call, and what is printed about a set describes its latest drain.
   The checks on the records only choose the words printed; the exit code is 0 whatever they find. */
static AccSensorDataSet g_acc; /* 3608 bytes: a static buffer, as the engine keeps one */
static StepSensorDataSet g_step;
static GnSensorDropCounts g_drops; /* 96 bytes */

/* Equal neighbouring time stamps pass, and a set of zero or one record counts as ascending because
   the loop never runs. */
static int Ascending(const AccSensorDataSet *set)
{
    uint32_t i;
    for (i = 1; i < set->count; ++i) {
        if (set->records[i].timestamp < set->records[i - 1].timestamp) {
            return 0;
        }
    }
    return 1;
}

int main(void)
{
    const struct timespec wait = {0, 300000000}; /* 300 ms */
    const AxisSensorRecord *first;
    int32_t got;
    int level;

    printf("drain before start -> %d\n", (int)GnGetAccSensorDataSet(&g_acc));
    printf("GnStartSensor -> %d\n", (int)GnStartSensor());
    nanosleep(&wait, NULL);

    /* The call stands in its own statement because C leaves the evaluation order of printf's
       arguments open, and g_acc.count must be read after the drain. */
    got = GnGetAccSensorDataSet(&g_acc);
    printf("GnGetAccSensorDataSet -> %d: records %s, at most %d, time stamps ascending: %s\n", (int)got,
           g_acc.count > 0 ? "arrived" : "missing", GN_SENSOR_SET_CAPACITY, Ascending(&g_acc) ? "yes" : "no");
    first = &g_acc.records[0];
    /* Both z bounds are exclusive: 9.81 passes, while -9.81 (face down) or a record still all zero
       gives "no". */
    level = fabsf(first->x) < 1.0f && fabsf(first->y) < 1.0f && first->z > 9.5f && first->z < 10.1f;
    printf("first record: x and y near 0, z near +9.8 m/s^2 (lying still, face up): %s; flag %u\n",
           level ? "yes" : "no", (unsigned)first->flag);

    got = GnGetAccSensorDataSet(&g_acc);
    printf("drain again at once -> %d, count %s\n", (int)got, g_acc.count < 5 ? "small (the set was emptied)" : "large");
    printf("GnGetStepSensorDataSet -> %d\n", (int)GnGetStepSensorDataSet(&g_step));
    printf("drain with NULL -> %d\n", (int)GnGetAccSensorDataSet(NULL));

    got = GnGetSensorDropCounts(&g_drops);
    printf("GnGetSensorDropCounts -> %d: accelerometer records discarded %llu, events refused %llu\n", (int)got,
           (unsigned long long)g_drops.compacted[GN_SENSOR_INDEX_ACC],
           (unsigned long long)g_drops.refused[GN_SENSOR_INDEX_ACC]);
    printf("GnGetSensorDropCounts with NULL -> %d\n", (int)GnGetSensorDropCounts(NULL));

    printf("GnStopSensor -> %d\n", (int)GnStopSensor());
    printf("GnStopSensor again -> %d\n", (int)GnStopSensor());
    printf("drain after stop -> %d\n", (int)GnGetAccSensorDataSet(&g_acc));
    printf("GnGetSensorDropCounts after stop -> %d\n", (int)GnGetSensorDropCounts(&g_drops));
    return 0;
}
