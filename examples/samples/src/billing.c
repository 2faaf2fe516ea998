/* Billing totals. */
int old_total = 0;
int old_totals[4];

/* The sum lasts between calls: add(5) then add(3) returns 8. */
int add(int amount) {
    old_total = old_total + amount;
    return old_total;
}

int my_old_total(void) { return old_totals[0]; }
