#!/usr/bin/perl
# Checks a manual page as man shows it, 80 columns wide, read from
# standard input: no line is wider (a Chinese character takes two
# columns). For a translated page (a LANGUAGE other than en), also that it
# reads as the manuals of its language: no English heading, no English
# word in the header and the footer but the page's own name and the
# source's, the synopsis laid out line for line as the English one (in
# ENGLISH, the English page as man shows it), and for Chinese no space
# beside a full-width punctuation mark nor an ASCII bracket around Chinese
# text.
#
#   man -l PAGE | perl man/check-typeset.pl NAME LANGUAGE SOURCE [ENGLISH]
#
# Prints each fault, and exits with status 1 when there is one.
use strict;
use warnings;

binmode STDIN, ':encoding(UTF-8)';
binmode STDOUT, ':encoding(UTF-8)';
my ($name, $language, $source, $english) = @ARGV;
die "usage: check-typeset.pl NAME LANGUAGE SOURCE [ENGLISH]\n" unless defined $source;

my $punctuation = qr/[\x{3000}-\x{303F}\x{FF00}-\x{FFEF}]/;
my $chinese = qr/[\p{Han}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}\x{201C}\x{201D}]/;
my @lines = map { s/\s+$//r } <STDIN>;
my $faults = 0;
sub fault {
  my ($line, $what) = @_;
  print "$name: line $line: $what\n";
  $faults++;
}
sub width {
  my ($text) = @_;
  my $width = 0;
  $width += /\p{East_Asian_Width=Wide}|\p{East_Asian_Width=Fullwidth}/ ? 2 : 1 for split //, $text;
  return $width;
}

# The lines of the second section, the synopsis, without their indent.
sub synopsis {
  my @heading = grep { $_[$_] =~ /^\S/ } 1 .. $#_;
  return () unless @heading >= 3;
  return map { s/^\s+//r } grep { /\S/ } @_[$heading[1] + 1 .. $heading[2] - 1];
}

fault(0, 'nothing shown') unless grep { /\S/ } @lines;
for my $i (0 .. $#lines) {
  my $width = width($lines[$i]);
  fault($i + 1, "$width columns: $lines[$i]") if $width > 80;
}
if ($language ne 'en' && @lines) {
  my @shown = grep { $lines[$_] =~ /\S/ } 0 .. $#lines;
  my ($header, $footer) = @shown[0, -1];
  for my $i ($header, $footer) {
    # Without the page's name, "NAME(1)", and the source's.
    my $rest = $lines[$i] =~ s/\b[A-Z0-9_]+\(\d\)//gr =~ s/\Q$source\E//gr;
    fault($i + 1, "English in the header or footer: $lines[$i]") if $rest =~ /[A-Za-z]/;
  }
  for my $i ($header + 1 .. $footer - 1) {
    fault($i + 1, "an English heading: $lines[$i]") if $lines[$i] =~ /^\S/ && $lines[$i] =~ /[A-Za-z]/;
  }
  if (defined $english) {
    open my $in, '<:encoding(UTF-8)', $english or die "$english: $!\n";
    my @english = map { s/\s+$//r } <$in>;
    my @want = synopsis(@english);
    my @got = synopsis(@lines);
    fault(0, "the synopsis is not laid out as the English one:\n" . join("\n", @got))
      unless "@got" eq "@want" && @got == @want;
  }
  if ($language =~ /^zh/) {
    for my $i (0 .. $#lines) {
      my $line = $lines[$i];
      fault($i + 1, "a space beside full-width punctuation: $line") if $line =~ /\S +$punctuation|$punctuation +\S/;
      # An ASCII bracket that holds Chinese text, as "(“…”)" would.
      fault($i + 1, "an ASCII bracket around Chinese text: $line") if $line =~ /\( *$chinese|$chinese *\)/;
    }
  }
}
exit($faults ? 1 : 0);
