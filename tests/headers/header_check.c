/* What each public header is compiled with: a header of macros alone would leave the unit
 * empty, which ISO C forbids. */
typedef int corvane_header_check;
