# Transit files for the stages' merges.
# shellcheck shell=bash

# transit_row SYMBOL PRICE1 PRICE2 PRICE3 PRICE4 IGNORED VALUE5 VALUE6: one
# transit row in its fixed columns (the ignored ones 44 to 53), with its
# CR LF. VALUE6 ends the row, as the last 8 characters are read.
transit_row() {
  printf '%-4s %11s %8s %8s %8s%10s%8s%8s\r\n' "$@"
}
