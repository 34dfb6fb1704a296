#!/usr/bin/perl
# Counts the pixels in which two binary PPMs of the same size differ,
# leaving out the masked rectangles x1,y1,x2,y2 (inclusive) given after
# them. Prints the count; exit status 0 when it is 0.
#
#   perl ppm_diff.pl a.ppm b.ppm 180,528,990,550
use strict;
use warnings;

sub read_ppm {
  my $path = shift;
  open(my $f, '<:raw', $path) or die "ppm_diff: $path: $!\n";
  local $/;
  my $d = <$f>;
  $d =~ s/\AP6\s+(\d+)\s+(\d+)\s+255\s//s or die "ppm_diff: $path is not a binary PPM of maxval 255\n";
  return ($1, $2, $d);
}

my ($wa, $ha, $a) = read_ppm(shift);
my ($wb, $hb, $b) = read_ppm(shift);
die "ppm_diff: the sizes differ\n" unless $wa == $wb && $ha == $hb;
my @masks = map { [split /,/] } @ARGV;
my $n = 0;
for my $y (0 .. $ha - 1) {
  my $o = 3 * $wa * $y;
  next if substr($a, $o, 3 * $wa) eq substr($b, $o, 3 * $wa);
  for my $x (0 .. $wa - 1) {
    next if substr($a, $o + 3 * $x, 3) eq substr($b, $o + 3 * $x, 3);
    next if grep { $x >= $_->[0] && $x <= $_->[2] && $y >= $_->[1] && $y <= $_->[3] } @masks;
    $n++;
  }
}
print "$n\n";
exit($n == 0 ? 0 : 1);
