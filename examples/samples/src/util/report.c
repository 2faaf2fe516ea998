/*
 * Prints the running total that billing.c keeps, read through the shared global.
 */
#include <stdio.h>

extern int old_total;

void print_total(void) {
    printf("total: %d\n", old_total);
}
