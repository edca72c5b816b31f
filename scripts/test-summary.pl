#!/usr/bin/perl
# Counts the results of scripts/test.sh's steps, one GoogleTest case at a
# time, and prints a line per step, the failed and skipped tests, and last
#   N passed, N failed, N skipped
#
#   test-summary.pl STEP...
# where each STEP is NAME=STATUS (a step without test results, such as a fuzz
# run: a non-zero status is one failure), NAME=STATUS:JUNIT (a ctest run
# that wrote the JUnit file JUNIT) or NAME=STATUS:cases:JUNIT (a runner that
# wrote each of its cases to JUNIT, such as the page's Playwright tests). In a ctest run, a test whose GoogleTest
# cases were written to gtest-results/<test>.xml beside JUNIT (the Windows
# build's programs, each run in one Wine process; see
# cmake/VarnokTesting.cmake) counts as those cases; every other test counts
# as itself. Skipped means GTEST_SKIP or ctest's SKIP_REGULAR_EXPRESSION or
# SKIP_RETURN_CODE, or disabled; a test that ctest did not run for any other
# reason (a failed fixture, a missing program) is a failure.
# Exits 1 when anything failed. Perl without modules: it is in every Debian.
use strict;
use warnings;

my ($passed, $failed, $skipped) = (0, 0, 0);
my (@failures, @skips);

sub unescape {
  my ($s) = @_;
  $s =~ s/&lt;/</g;
  $s =~ s/&gt;/>/g;
  $s =~ s/&quot;/"/g;
  $s =~ s/&apos;/'/g;
  $s =~ s/&#x([0-9a-fA-F]+);/chr(hex($1))/ge;
  $s =~ s/&#([0-9]+);/chr($1)/ge;
  $s =~ s/&amp;/&/g;
  return $s;
}

# The <testcase> elements of an XML file: for each, its attributes, the
# elements inside it (name and attributes) and the text of its system-out.
sub attributes {
  my ($text) = @_;
  my %attr;
  while ($text =~ /([\w:.-]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g) {
    $attr{$1} = unescape(defined $2 ? $2 : $3);
  }
  return \%attr;
}

sub testcases {
  my ($path) = @_;
  open(my $in, '<', $path) or return undef;
  local $/;
  my $xml = <$in>;
  close($in);
  $xml =~ s/<!--.*?-->//gs;
  # CDATA as escaped text, so that a failure's text reads as any other.
  $xml =~ s{<!\[CDATA\[(.*?)\]\]>}{my $t = $1; $t =~ s/&/&amp;/g; $t =~ s/</&lt;/g; $t =~ s/>/&gt;/g; $t}gse;
  my @cases;
  my $attrs = qr/((?:[^>"'\/]|"[^"]*"|'[^']*'|\/(?!>))*)/;
  while ($xml =~ m{<testcase\b$attrs(?:/>|>(.*?)</testcase\s*>)}gs) {
    my ($head, $body) = ($1, $2 // '');
    my $case = {attr => attributes($head), children => [], out => ''};
    if ($body =~ m{<system-out>(.*?)</system-out>}s) {
      $case->{out} = unescape($1);
      $body =~ s{<system-out>.*?</system-out>}{}s;
    }
    $body =~ s{<system-err>.*?</system-err>}{}s;
    if ($body =~ m{<(?:failure|error)\b$attrs>(.*?)</(?:failure|error)\s*>}s) {
      $case->{why} = unescape($2);
    }
    while ($body =~ m{<([A-Za-z_][\w:.-]*)\b$attrs/?>}g) {
      push @{$case->{children}}, [$1, attributes($2)];
    }
    push @cases, $case;
  }
  return \@cases;
}

sub child {
  my ($case, $tag) = @_;
  for my $c (@{$case->{children}}) { return $c->[1] if $c->[0] eq $tag; }
  return undef;
}

# One GoogleTest program's cases from its --gtest_output=xml file; the
# number that failed.
# The first lines of what a failed case said, indented under its name: the
# summary is often all of a run's output that is kept.
sub reason {
  my ($case) = @_;
  my $f = child($case, 'failure') || child($case, 'error') || {};
  my $text = $case->{why} // '';
  $text = $f->{message} // '' if $text !~ /\S/;
  $text =~ s/\e\[[0-9;]*m//g;
  my @lines = grep { /\S/ } split /\n/, $text;
  splice(@lines, 12) if @lines > 12;
  return join('', map { "\n      $_" } @lines);
}

sub count_gtest {
  my ($step, $cases) = @_;
  my $case_failures = 0;
  for my $case (@$cases) {
    my $a = $case->{attr};
    my $name = ($a->{classname} // '?') . '.' . ($a->{name} // '?');
    if (child($case, 'failure') || child($case, 'error')) {
      $failed++;
      $case_failures++;
      push @failures, "$step: $name" . reason($case);
    } elsif (($a->{result} // '') =~ /^(skipped|suppressed)$/ || ($a->{status} // '') eq 'notrun'
             || child($case, 'skipped')) {
      $skipped++;
      my $skip = child($case, 'skipped');
      my $why = $skip && $skip->{message} ? $skip->{message} : 'disabled';
      $why =~ s/\s+$//;
      $why =~ s/^.*?\n(?=\S)//s if $why =~ /\n/;   # drop GoogleTest's "file:line" line
      push @skips, "$step: $name ($why)";
    } else {
      $passed++;
    }
  }
  return $case_failures;
}

sub count_ctest {
  my ($step, $status, $junit) = @_;
  my $cases = testcases($junit);
  if (!defined $cases) {
    $failed++;
    push @failures, "$step: no test results (configure or build failed, status $status)";
    return;
  }
  (my $results = $junit) =~ s{[^/]*$}{gtest-results};
  my $step_failures = 0;
  for my $case (@$cases) {
    my $a = $case->{attr};
    my $name = $a->{name} // '?';
    my $state = $a->{status} // '';
    my $skip = child($case, 'skipped');
    my $ctest_skip = $state eq 'disabled'
                     || ($state eq 'notrun' && $skip && ($skip->{message} // '') =~ /^SKIP_/);
    my $ran = $state eq 'run' || $state eq 'fail' || $ctest_skip;
    my $gtest = $ran && -f "$results/$name.xml" ? testcases("$results/$name.xml") : undef;
    if ($gtest && @$gtest) {
      my $n = count_gtest($step, $gtest);
      $step_failures += $n;
      if ($state eq 'fail' && $n == 0) {
        # The cases passed but the program did not: a crash or leak at exit.
        $failed++;
        $step_failures++;
        push @failures, "$step: $name (the program failed after its cases)";
      }
    } elsif ($state eq 'run') {
      $passed++;
    } elsif ($ctest_skip) {
      $skipped++;
      my $why = $state eq 'disabled' ? 'disabled' : $skip->{message};
      # GoogleTest's reason, from the output of a case run as a test of its own
      $why = $1 if $case->{out} =~ /: Skipped\n(.*?)\n(?:\s*\n|\[)/s;
      push @skips, "$step: $name ($why)";
    } else {
      $failed++;
      $step_failures++;
      my $why = $skip && $skip->{message} ? " ($skip->{message})" : '';
      $why = " (it ended before writing its cases' results)"
        if $case->{out} =~ /^\[==========\] Running/m && -d $results;
      push @failures, "$step: $name$why";
    }
  }
  if ($status != 0 && $step_failures == 0) {
    $failed++;
    push @failures, "$step: ctest failed with status $status";
  }
}

# A runner's own JUnit file, every case in it counted.
sub count_cases {
  my ($step, $status, $junit) = @_;
  my $cases = testcases($junit);
  if (!defined $cases || !@$cases) {
    $failed++;
    push @failures, "$step: no test results (the build or the runner failed, status $status)";
    return;
  }
  if (count_gtest($step, $cases) == 0 && $status != 0) {
    $failed++;
    push @failures, "$step: failed with status $status";
  }
}

for my $arg (@ARGV) {
  my ($step, $status, $junit) = $arg =~ /^([^=]+)=(-?\d+)(?::(.*))?$/
    or die "test-summary.pl: not NAME=STATUS[:JUNIT]: $arg\n";
  my @before = ($passed, $failed, $skipped);
  if (defined $junit) {
    if ($junit =~ s/^cases://) {
      count_cases($step, $status, $junit);
    } else {
      count_ctest($step, $status, $junit);
    }
    printf "%s: %d passed, %d failed, %d skipped\n", $step, $passed - $before[0],
           $failed - $before[1], $skipped - $before[2];
  } elsif ($status != 0) {
    $failed++;
    push @failures, "$step: failed with status $status";
  }
}
print "skipped:\n", map { "  $_\n" } @skips if @skips;
print "FAILED:\n", map { "  $_\n" } @failures if @failures;
printf "%d passed, %d failed, %d skipped\n", $passed, $failed, $skipped;
exit($failed ? 1 : 0);
